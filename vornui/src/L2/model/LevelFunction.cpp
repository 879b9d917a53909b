/*
 * Supplies the two halves of a grouping level: how an item gets its group key, and how the
 * resulting keys are ordered. A key comes from a C++ getter or, when the level has a script, from
 * running that script in the main Python module, where evaluateLevelScript() passes the item in
 * and reads the key out through module variables. The orderings are functions that take a list of
 * keys and return it rearranged. They are built once and handed out by reference.
 */
#include "model/LevelFunction.h"

#include "logging/LogManager.h"
#include "python/Module.h"
#include "supervisor/record/RecordMetaTypes.h"
#include "supervisor/record/VariantLessThan.h"
#include "util/Constants.h"
#include "util/PythonModules.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Wraps a comparison into an ordering that sorts a copy and leaves the caller's list alone.
// std::sort needs a strict comparison, one that is false for equal keys, and it may reorder keys
// that compare equal.
LevelFunction::GroupOrder sortedBy(std::function<bool(const QVariant&, const QVariant&)> lessThan)
{
    return [lessThan](const QList<QVariant>& keys) {
        QList<QVariant> sorted = keys;
        std::sort(sorted.begin(), sorted.end(), lessThan);
        return sorted;
    };
}

int rangeStart(const QVariant& key)
{
    // "1000-1999" gives 1000. A text that does not start with a number gives 0, and so does one
    // with a leading minus, because the part before the dash is then empty.
    return key.toString().split(QLatin1Char('-')).first().toInt();
}

const QString ELAPSED_NOT_YET = QStringLiteral("Not yet");

// Age in seconds of a "word number unit ..." text; -1 when the text has no such form.
qint64 elapsedSeconds(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\S+\\s+(\\d+)\\s+(\\S+).*$"));
    // A month counts as 31 days and a year as twelve such months, 372 days, so "12 months" and "1
    // year" compare as equal and shorter units never overtake them by rounding.
    static const QHash<QString, qint64> unitSeconds{
        {QStringLiteral("minute"), 60},     {QStringLiteral("minutes"), 60},
        {QStringLiteral("hour"), 3600},     {QStringLiteral("hours"), 3600},
        {QStringLiteral("day"), 86400},     {QStringLiteral("days"), 86400},
        {QStringLiteral("week"), 604800},   {QStringLiteral("weeks"), 604800},
        {QStringLiteral("month"), 2678400}, {QStringLiteral("months"), 2678400},
        {QStringLiteral("year"), 32140800}, {QStringLiteral("years"), 32140800}};
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return -1;
    // "about 3 hours ago" gives 3 * 3600 = 10800. A unit missing from the table counts as zero
    // seconds, so such a text still has an age, 0, and sorts with the most recent.
    return match.captured(1).toLongLong() * unitSeconds.value(match.captured(2), 0);
}

const QString LEVEL_NAME_VARIABLE = QStringLiteral("level_name");

} // namespace

LevelKeyFunction::LevelKeyFunction()
    : getter(defaultKeyFunction())
{
}

LevelKeyFunction::LevelKeyFunction(Getter keyGetter)
    : getter(std::move(keyGetter))
{
}

// The default getter is set as well, but evaluateLevelScript() consults it only if the script text
// is empty.
LevelKeyFunction::LevelKeyFunction(const QString& levelScript)
    : getter(defaultKeyFunction())
    , script(levelScript)
{
}

const LevelKeyFunction::Getter& LevelKeyFunction::defaultKeyFunction()
{
    // The same key for every item puts them all into one group.
    static const Getter function = [](const std::shared_ptr<type::VornItem>&) {
        return QVariant(int(0));
    };
    return function;
}

LevelFunction::LevelFunction(LevelKeyFunction levelKey, GroupOrder order)
    : key(std::move(levelKey))
    , groupOrder(std::move(order))
{
}

const LevelFunction::GroupOrder& LevelFunction::defaultOrderFunction()
{
    static const GroupOrder function = [](const QList<QVariant>& keys) {
        return keys;
    };
    return function;
}

const LevelFunction::GroupOrder& LevelFunction::ascendingNumberOrderFunction()
{
    // Keys are compared as integers, so "10" follows "9". Those that do not convert count as 0.
    static const GroupOrder function =
        sortedBy([](const QVariant& a, const QVariant& b) { return a.toInt() < b.toInt(); });
    return function;
}

const LevelFunction::GroupOrder& LevelFunction::descendingNumberOrderFunction()
{
    static const GroupOrder function =
        sortedBy([](const QVariant& a, const QVariant& b) { return a.toInt() > b.toInt(); });
    return function;
}

const LevelFunction::GroupOrder& LevelFunction::idRangeOrderFunction()
{
    // Highest range first: "2000-2999" comes before "1000-1999".
    static const GroupOrder function = sortedBy(
        [](const QVariant& a, const QVariant& b) { return rangeStart(a) > rangeStart(b); });
    return function;
}

bool LevelFunction::elapsedTextLessThan(const QVariant& a, const QVariant& b)
{
    const QString aText = a.toString();
    const QString bText = b.toString();
    // "Not yet" sorts ahead of every age. Two such texts must compare as not less, or the sort
    // would lose its strict ordering.
    if (aText == ELAPSED_NOT_YET)
        return bText != ELAPSED_NOT_YET;
    if (bText == ELAPSED_NOT_YET)
        return false;
    const qint64 aAge = elapsedSeconds(aText);
    const qint64 bAge = elapsedSeconds(bText);
    // Ages decide only when both texts have one: "about 2 hours ago" (7200) precedes "about 1 day
    // ago" (86400), which a plain text comparison would reverse.
    if (aAge >= 0 && bAge >= 0)
        return aAge < bAge;
    return type::variantLessThan(a, b);
}

const LevelFunction::GroupOrder& LevelFunction::elapsedTextOrderFunction()
{
    static const GroupOrder function = sortedBy(&LevelFunction::elapsedTextLessThan);
    return function;
}

QVariant evaluateLevelScript(const LevelFunction& level,
                             const std::shared_ptr<type::VornItem>& item)
{
    if (level.key.script.isEmpty())
        return level.key.getter(item);

    // The module is kept across calls, so variables set for one item are still there for the next.
    // That is why the result variable is cleared before each run.
    static const python::Module module = util::mainPythonModule();
    // A null item is allowed: no job or worker is then set, and the script still runs.
    const std::shared_ptr<type::VornElement> element = item ? item->element() : nullptr;
    if (const type::VornJob* job = element ? element->asJob() : nullptr)
        module.setVariable(QStringLiteral("job"), QVariant::fromValue(*job));
    else if (const type::VornWorker* worker = element ? element->asWorker() : nullptr)
        module.setVariable(QStringLiteral("worker"), QVariant::fromValue(*worker));

    // A failed or silent script must not inherit the previous item's key.
    module.setVariable(LEVEL_NAME_VARIABLE, QVariant());
    if (!module.exec(level.key.script, QStringLiteral("<level>"))) {
        logging::LogManager::log(LOG_LEVEL_WARNING,
                                 QStringLiteral("Level script failed; the item is left ungrouped"),
                                 QStringLiteral(__FILE__), __LINE__);
        // An invalid key marks the failure, and the warning is logged for each item whose script
        // fails.
        return QVariant();
    }
    QVariant key = module.variable(LEVEL_NAME_VARIABLE);
    // A list of texts files the item under each text.
    if (key.type() == QVariant::List) {
        const QVariantList list = key.toList();
        // One element that is not a string leaves the list as it was. An empty list passes the
        // test and becomes an empty string list.
        if (std::all_of(list.begin(), list.end(),
                        [](const QVariant& v) { return v.type() == QVariant::String; }))
            key = key.toStringList();
    }
    return key;
}
