/*
 * Turns one entry of a plugin's definition map into a form field, and carries its value between
 * the widget, command line text and stored defaults. Construction only stores the definition;
 * buildWidget() parses it, makes the frame and lets WidgetBuilder create the widget for the
 * inferred type. Values then go in as text through setValueFromText() and come out through
 * value(), which reads the widget. Edits reach updateValue(), which runs Python callables and
 * signals watching arguments. Defaults come from central preferences or local settings, and a
 * mandated one makes the field read-only. Python handles are dropped before the interpreter
 * finalizes.
 */
#include "plugin/Argument.h"

#include "plugin/ShellWord.h"

#include "ui/WidgetBuilder.h"
#include "ui/widget/LabelWidget.h"

#include "config/InternalConfigManager.h"
#include "logging/LogManager.h"
#include "preference/PreferenceManager.h"
#include "python/Module.h"
#include "python/PythonEnvironment.h"
#include "util/Assert.h"
#include "util/Constants.h"
#include "util/Path.h"
#include "util/PythonModules.h"
#include "util/StringConversion.h"
#include "util/pack/ConverterText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalBlocker>

#include <algorithm>
#include <optional>

namespace plugin {

namespace {

const QString NOT_IMPLEMENTED_TEXT = QStringLiteral("Not implemented");
// Preferences made here carry this type name whatever the argument's own type is.
const QString TEXT_TYPE = QStringLiteral("text");

// Tests presence alone: a key that holds an invalid value still counts as given.
bool has(const QVariantMap& definition, const char* key)
{
    return definition.contains(QLatin1String(key));
}

// A missing key gives an invalid variant, which reads as false or empty text. Callers ask has()
// first where a member must keep its initial value.
QVariant read(const QVariantMap& definition, const char* key)
{
    return definition.value(QLatin1String(key));
}

// Callables arrive as Python object handles; any other value gives a null handle.
python::Object pythonObject(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<python::Object>())
        return value.value<python::Object>();
    return python::Object();
}

// A boolean is not integral here, so a "min" of True does not make an int field.
bool isIntegral(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

bool isFloating(const QVariant& value)
{
    return value.userType() == QMetaType::Double || value.userType() == QMetaType::Float;
}

// A value as the text a widget is set from. Values without a stored text form give their own
// text; an invalid value gives nothing to set.
std::optional<QString> settableText(const QVariant& value)
{
    if (!value.isValid())
        return std::nullopt;
    // The registry is looked up by C++ type name, and a registered converter takes precedence over
    // Qt's own toString().
    if (util::stringConverterRegistry().contains(QString::fromLatin1(value.typeName())))
        return util::variantToString(value);
    return value.toString();
}

// One entry of a dictionary literal that the literal readers read back to the same texts.
QString literalEntry(const QString& key, const QString& value, const QString& colon)
{
    const QChar quote = QLatin1Char('\'');
    return util::pack::text::quoted(key, quote) + colon + util::pack::text::quoted(value, quote);
}

// The value without the Python objects it holds, at any depth.
QVariant withoutPythonObjects(const QVariant& value)
{
    // Containers are rebuilt with an invalid value in place of each handle. Keys and list
    // positions stay, so has() and indexes give the same results afterwards.
    if (value.userType() == qMetaTypeId<python::Object>())
        return QVariant();
    if (value.userType() == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        for (QVariant& element : list)
            element = withoutPythonObjects(element);
        return list;
    }
    if (value.userType() == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        for (QVariant& element : map)
            element = withoutPythonObjects(element);
        return map;
    }
    return value;
}

// Builds both the preferences that are saved and those that tell removeUserValue() what to remove;
// the latter may leave level or user empty.
std::shared_ptr<preference::Preference> textPreference(const QString& key, const QString& level,
                                                       const QVariant& value, const QString& user,
                                                       bool mandate)
{
    return std::make_shared<preference::Preference>(key, TEXT_TYPE, level, value, user, 0, mandate,
                                                    0);
}

} // namespace

// No widget is made yet: creating one calls shared_from_this(), which needs a shared_ptr that
// already owns the argument and so cannot work in a constructor.
Argument::Argument(const QString& name, const QString& key, const QVariantMap& definition)
    : m_definition(definition)
    , m_name(name)
    , m_key(key)
{
    // Plugin callables must go while the interpreter still runs.
    QObject::connect(python::PythonEnvironment::instance(),
                     &python::PythonEnvironment::aboutToFinalize, this,
                     &Argument::releasePythonObjects);
}

Argument::~Argument() = default;

// An explicit "type" wins, then "min", then the presence table, then a boolean default; what is
// left becomes a string. For example, a definition with "min" 0 and "items" is an int, not a
// combo.
QString Argument::inferType(const QVariantMap& definition)
{
    if (has(definition, "type"))
        return read(definition, "type").toString();
    if (has(definition, "min")) {
        // The type of the minimum, not its size, decides: 0 gives int, 0.5 gives float and the
        // text "0" gives string.
        const QVariant minimum = read(definition, "min");
        if (isIntegral(minimum))
            return QStringLiteral("int");
        if (isFloating(minimum))
            return QStringLiteral("float");
        return QStringLiteral("string");
    }
    // The order of this list settles definitions with several of these keys: "lines" together with
    // "items" gives text.
    static const QList<QPair<const char*, QString>> byPresence = {
        {"lines", QStringLiteral("text")},   {"start_dir", QStringLiteral("path")},
        {"items", QStringLiteral("combo")},  {"flags", QStringLiteral("flag")},
        {"fields", QStringLiteral("group")}, {"selector", QStringLiteral("selectorString")}};
    for (const auto& [key, type] : byPresence) {
        if (has(definition, key))
            return type;
    }
    if (has(definition, "default") && read(definition, "default").userType() == QMetaType::Bool)
        return QStringLiteral("bool");
    return QStringLiteral("string");
}

// Copies the definition into members; an absent key leaves its member at the initial value, except
// for the type, which is always inferred. Call it once per argument: the on_change callables are
// appended, so a second pass would run each of them twice per change.
void Argument::parseDefinition()
{
    const QVariantMap& d = m_definition;
    if (has(d, "required"))
        m_required = read(d, "required").toBool();
    if (has(d, "hidden"))
        m_hidden = read(d, "hidden").toBool();
    m_type = inferType(d);
    if (has(d, "destination"))
        m_destination = read(d, "destination").toString();
    if (has(d, "label"))
        m_label = read(d, "label").toString();
    if (has(d, "set_on_resubmit"))
        m_setOnResubmit = read(d, "set_on_resubmit").toBool();
    // "args" is read only when "arg" is absent.
    if (has(d, "arg"))
        m_arg = read(d, "arg").toString();
    else if (has(d, "args"))
        m_arg = read(d, "args").toString();
    if (has(d, "on_change")) {
        const QVariant onChange = read(d, "on_change");
        // One callable or a list of them is accepted. An entry that is not a Python handle becomes
        // a null handle, which runOnChange() skips.
        if (onChange.userType() == QMetaType::QVariantList) {
            for (const QVariant& element : onChange.toList())
                m_onChange.append(pythonObject(element));
        } else {
            m_onChange.append(pythonObject(onChange));
        }
    }
    // Anything but a map is ignored here, so its names have no callback and runCallback() does
    // nothing for them.
    if (has(d, "callbacks") && read(d, "callbacks").userType() == QMetaType::QVariantMap) {
        const QVariantMap callbacks = read(d, "callbacks").toMap();
        for (auto it = callbacks.cbegin(); it != callbacks.cend(); ++it)
            m_callbacks.insert(it.key(), pythonObject(it.value()));
    }
    if (has(d, "default"))
        m_defaultValue = read(d, "default");
    if (has(d, "group"))
        m_group = read(d, "group").toString();
    if (has(d, "watch_list")) {
        for (const QString& entry : read(d, "watch_list").toStringList())
            m_watchList.insert(entry);
    }
    if (has(d, "selector"))
        m_selector = pythonObject(read(d, "selector"));
    if (has(d, "separator"))
        m_separator = read(d, "separator").toString();
    if (has(d, "delimiter"))
        m_argValueSeparator = read(d, "delimiter").toString();
    // Both this key and "delimiter" set the same member; this one is read later and wins when both
    // are given.
    if (has(d, "arg_value_separator"))
        m_argValueSeparator = read(d, "arg_value_separator").toString();
    if (has(d, "enabled")) {
        // On the first build no widget exists yet and updateEnabled() finds nothing to change.
        // configureWidget() applies the state again once the widget is stored.
        m_enabled = read(d, "enabled").toBool();
        updateEnabled();
    }
    if (has(d, "quote"))
        m_quote = read(d, "quote").toBool();
    if (has(d, "shell_quote"))
        m_shellQuote = read(d, "shell_quote").toBool();
    if (has(d, "suppress_path_conversion"))
        m_convertPaths = false;
}

// The steps depend on each other: the plugin file is named in the log when the type is unknown,
// the type comes from the parsed definition, and configureWidget() puts the widget into the
// frame's layout.
void Argument::buildWidget(const QString& pluginFile)
{
    m_pluginFile = pluginFile;
    parseDefinition();
    m_frame = std::make_unique<QFrame>();
    m_frame->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    // Constructing the layout with the frame as parent installs it there and gives the frame
    // ownership of it.
    auto* layout = new QHBoxLayout(m_frame.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    configureWidget();
}

void Argument::configureWidget()
{
    // On a rebuild the old widget is unhooked first. The search widget goes before it, because
    // releaseSearchWidget() still works on the old pair.
    if (m_widget) {
        releaseSearchWidget();
        m_frame->layout()->removeWidget(m_widget);
        QObject::disconnect(this, nullptr, m_widget, nullptr);
        // A widget that has been moved to another parent is left to that parent. deleteLater()
        // keeps the old one alive until control returns to the event loop, so a signal of its own
        // that led here can finish.
        if (m_widget->parent() == m_frame.get())
            m_widget->deleteLater();
    }
    m_widget = createWidget();
    m_frame->layout()->addWidget(m_widget);
    // A field the definition disables is disabled once its widget is stored; an enabled one is
    // left as its factory made it (a field that is not "editable" stays disabled).
    if (!m_enabled || m_readOnly)
        updateEnabled();
    // The placeholder label has no factory behind it, so there are no edits to connect.
    if (!m_notImplemented)
        ui::WidgetBuilder::connect(m_type, this, m_widget);
}

QWidget* Argument::createWidget()
{
    // Throws when no shared_ptr owns this argument, so buildWidget() may run only on a shared one.
    const std::shared_ptr<Argument> self = shared_from_this();
    // An unknown type name is reported and shown as a label, while a known factory that returns no
    // widget fails the assertion below.
    if (!ui::WidgetBuilder::hasFactory(m_type)) {
        return notImplementedWidget(
            QStringLiteral("No such widget type '%1' for argument '%2'").arg(m_type, m_name));
    }
    QWidget* widget = ui::WidgetBuilder::build(m_type, self, nullptr);
    exception::assertCondition(
        widget != nullptr, QStringLiteral(__FILE__), __LINE__,
        QStringLiteral("Unable to create widget for argument %1").arg(m_name));
    updateEnabled();
    return widget;
}

QWidget* Argument::notImplementedWidget(const QString& message)
{
    // A plugin's mistake: the form still opens, with this field marked.
    logging::LogManager::log(LOG_LEVEL_ERROR, message,
                             m_pluginFile.isEmpty() ? QStringLiteral(__FILE__) : m_pluginFile, 0);
    // This flag keeps later calls away from WidgetBuilder, which has no factory for the type:
    // value() gives empty text, and setting, configuring and linking leave the label alone.
    m_notImplemented = true;
    auto* label = new ui::widget::LabelWidget(NOT_IMPLEMENTED_TEXT);
    label->setArgument(shared_from_this());
    return label;
}

// Reads the widget afresh on each call. The result is invalid while there is no widget and an
// empty string for the placeholder label, so callers can tell the two apart.
QVariant Argument::value() const
{
    if (!m_widget)
        return QVariant();
    if (m_notImplemented)
        return QString();
    return ui::WidgetBuilder::getValue(m_type, m_widget);
}

// Returns whether the factory reported a change; false also covers a missing widget and the
// placeholder label.
bool Argument::setValueFromText(const QString& text, bool exact)
{
    if (!m_widget || m_notImplemented)
        return false;
    const bool changed = ui::WidgetBuilder::setValue(m_type, m_widget, text, exact);
    if (changed && m_searchWidget) {
        // The search widget copies the new value with its signals blocked, otherwise it would
        // report the copy as an edit of its own.
        const QSignalBlocker blocker(m_searchWidget.data());
        ui::WidgetBuilder::setValue(m_type, m_searchWidget, text, exact);
    }
    return changed;
}

// Unlike settableText(), this does not skip an invalid value: its empty text is passed on to the
// widget.
bool Argument::setValueFromVariant(const QVariant& value)
{
    const bool hasTextForm =
        util::stringConverterRegistry().contains(QString::fromLatin1(value.typeName()));
    return setValueFromText(hasTextForm ? util::variantToString(value) : value.toString(), true);
}

// Gives the value as text, in a form chosen by its type. It needs a built widget: without one
// value() is invalid, no branch matches and the assertion at the end fails.
QString Argument::valueText() const
{
    const QVariant v = value();
    const QString text = v.toString();
    // Used for string lists only: "a" and "b" become "a,b" unless the definition names another
    // separator.
    const QString sep = m_separator.isEmpty() ? QStringLiteral(",") : m_separator;
    // The definition may replace the words. With "bool_map_true" set to "yes", a checked box gives
    // "yes" instead of "True".
    if (v.userType() == QMetaType::Bool) {
        return v.toBool()
                   ? m_definition.value(QStringLiteral("bool_map_true"), QStringLiteral("True"))
                         .toString()
                   : m_definition.value(QStringLiteral("bool_map_false"), QStringLiteral("False"))
                         .toString();
    }
    // Zero counts as not set: 0 and 0.0 give empty text, while 5 gives "5".
    if (isIntegral(v) || isFloating(v))
        return v.toDouble() == 0 ? QString() : text;
    // Entries come out in key order, since a QVariantMap is sorted.
    if (v.userType() == QMetaType::QVariantMap) {
        QStringList entries;
        const QVariantMap map = v.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            entries.append(literalEntry(it.key(), it.value().toString(), QStringLiteral(":")));
        return QLatin1Char('{') + entries.join(QLatin1String(", ")) + QLatin1Char('}');
    }
    if (v.userType() == QMetaType::QString)
        return text;
    if (v.userType() == QMetaType::QStringList)
        return v.toStringList().join(sep);
    const QString typeName = QString::fromLatin1(v.typeName());
    if (typeName == QLatin1String("type::Path"))
        return v.value<type::Path>().toString(1);
    // A list is read as key and value pairs. An element that does not have exactly two texts, or
    // has an empty one, is dropped, so ("a", "1") and ("b", "") leave one entry.
    if (typeName == QLatin1String("QVariantList")) {
        QStringList entries;
        for (const QVariant& element : v.toList()) {
            const QStringList pair = element.toStringList();
            if (pair.size() == 2 && !pair[0].isEmpty() && !pair[1].isEmpty())
                entries.append(literalEntry(pair[0], pair[1], QStringLiteral(": ")));
        }
        return QLatin1Char('{') + entries.join(QLatin1String(", ")) + QLatin1Char('}');
    }
    exception::throwAssertionFailure(QStringLiteral(__FILE__), __LINE__,
                                     QStringLiteral("Invalid argument type %1").arg(typeName));
}

void Argument::resetToDefault()
{
    // Without a default there is nothing to set, and the widget keeps what it shows.
    if (const std::optional<QString> text = settableText(m_defaultValue))
        setValueFromText(*text, true);
}

// A field reads only its own words of the line, split as the shell splits them: its flag as a
// whole word with white space before it, never part of a quoted word, the last one that a
// further word follows. A shell-quoted value is that whole word, blanks and quotes included;
// any other is the word's first run without white space.
QStringList Argument::commandLineTokens(const QString& commandLine) const
{
    const QString flag = flagOrName();
    // A cheap test that avoids splitting the line when the flag's text occurs nowhere in it.
    if (!commandLine.contains(flag))
        return {};
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // A flag may be several words, such as "-o name", which must then match that many words of the
    // line in a row.
    const QStringList flagWords = flag.split(blanks, Qt::SkipEmptyParts);
    if (flagWords.isEmpty())
        return {};
    const QVector<shell::WordSpan> spans = shell::wordSpans(commandLine);
    const int count = flagWords.size();
    auto flagAt = [&](int first) {
        // A flag at the very start of the line has no white space before it and is not accepted.
        if (spans.at(first).start == 0)
            return false;
        for (int k = 0; k < count; ++k) {
            const shell::WordSpan& span = spans.at(first + k);
            if (commandLine.midRef(span.start, span.length) != flagWords.at(k))
                return false;
        }
        return true;
    };
    // Starts at the last place that leaves one word after the flag, so the lookup of the next word
    // stays in range. For "run -f 1 -f 5" there are 5 words and a flag of 1, so the search starts
    // at 3, matches there and yields "5". A line with too few words starts below zero and skips
    // the loop.
    int at = spans.size() - count - 1;
    while (at >= 0 && !flagAt(at))
        --at;
    if (at < 0)
        return {};
    const shell::WordSpan& next = spans.at(at + count);
    const QString word = commandLine.mid(next.start, next.length);
    // A bool is kept out even with shell quoting, because its flag takes no value and the next
    // word belongs to something else.
    if (m_shellQuote && m_type != QLatin1String("bool"))
        return {flag, word};
    // A check box's flag stands alone, under whichever of its type names ("flag", "boolean").
    const auto factory = ui::WidgetBuilder::factory(m_type);
    // Comparing factories catches other type names that share the bool factory. The null test
    // stops an unknown type from matching when no bool factory is found either.
    const bool checkBox =
        m_type == QLatin1String("bool") ||
        (factory && factory == ui::WidgetBuilder::factory(QStringLiteral("bool")));
    if (checkBox)
        return {flag};
    static const QRegularExpression blank(QStringLiteral("\\s"));
    const int end = word.indexOf(blank);
    return {flag, end < 0 ? word : word.left(end)};
}

bool Argument::hasDestination() const
{
    // The text "None" is the marker for no destination; an empty destination still counts as one.
    return m_destination != QLatin1String("None");
}

// Read-only wins: enabling a read-only field records the wish, but the widget stays disabled until
// setReadOnly(false).
void Argument::setEnabled(bool enabled)
{
    m_enabled = enabled;
    updateEnabled();
}

// The widgets are already switched when readOnlySet goes out, so listeners see the new state.
void Argument::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    updateEnabled();
    emit readOnlySet(m_readOnly);
}

void Argument::updateEnabled()
{
    // The single place where both flags are combined; code that changes either must call this for
    // the widgets to follow.
    const bool on = m_enabled && !m_readOnly;
    for (QWidget* widget : {m_widget.data(), m_searchWidget.data()}) {
        if (!widget)
            continue;
        widget->setEnabled(on);
        // Qt keeps a child disabled while its parent is, so enabling the widget alone would not be
        // enough.
        if (QWidget* parent = widget->parentWidget())
            parent->setEnabled(on);
    }
}

// The definition is updated even without a widget, and later readers such as valueText() see the
// new entry. Members already filled by parseDefinition() are not parsed again.
void Argument::configure(const QString& name, const QVariant& value)
{
    m_definition.insert(name, value);
    if (m_notImplemented)
        return;
    for (QWidget* widget : {m_widget.data(), m_searchWidget.data()}) {
        if (widget)
            ui::WidgetBuilder::configure(m_type, widget, name, value);
    }
}

// Pass null to detach. The earlier search widget is released first, so at most one is linked at a
// time.
void Argument::setSearchWidget(QWidget* searchWidget)
{
    releaseSearchWidget();
    m_searchWidget = searchWidget;
    if (m_searchWidget && m_widget && !m_notImplemented) {
        ui::WidgetBuilder::link(m_type, m_searchWidget, m_widget, this);
        updateEnabled();
    }
}

void Argument::releaseSearchWidget()
{
    if (!m_searchWidget)
        return;
    // The edit connections only (the widget is their context), never Qt's own.
    QObject::disconnect(m_searchWidget, nullptr, m_searchWidget, nullptr);
    if (m_widget && !m_notImplemented) {
        // Dropping the connections before making them again leaves one set; connecting on top of
        // the old ones would deliver an edit more than once.
        QObject::disconnect(m_widget, nullptr, m_widget, nullptr);
        ui::WidgetBuilder::connect(m_type, this, m_widget);
    }
    // Cleared last, as the steps above still need the pointer.
    m_searchWidget = nullptr;
}

void Argument::runOnChange()
{
    // Copies: a callable may rebuild the form, and this argument's list with it.
    const QList<python::Object> callables = m_onChange;
    for (const python::Object& callable : callables) {
        if (!callable.isNull())
            python::call(callable);
    }
}

void Argument::runCallback(const QString& name)
{
    // An unknown name gives a null handle and nothing happens. The local copy keeps the callable
    // alive should the call change m_callbacks.
    const python::Object callable = m_callbacks.value(name);
    if (!callable.isNull())
        python::call(callable);
}

// Connects this argument to those named in its watch list, looked up in both maps; a name found in
// both is watched in both. Call it once per form: a second call would connect the same pairs again
// and run the callables twice per update.
void Argument::connectWatchList(const PagedArgumentMap& pages, const PagedArgumentMap& otherPages)
{
    // The set has no fixed order, while Qt calls slots in the order they were connected. Sorting
    // keeps that order the same from run to run.
    QStringList entries = m_watchList.values();
    std::sort(entries.begin(), entries.end());
    for (const QString& entry : qAsConst(entries)) {
        // An entry reads page, "::", argument: "Main::frames" is the argument frames on page Main.
        // Entries without the separator and names that are not found are skipped.
        const QStringList parts = entry.split(QStringLiteral("::"), Qt::KeepEmptyParts);
        if (parts.size() < 2)
            continue;
        for (const PagedArgumentMap* map : {&pages, &otherPages}) {
            const auto page = map->pages.constFind(parts[0]);
            if (page == map->pages.cend())
                continue;
            const std::shared_ptr<Argument> watched = page->arguments.value(parts[1]);
            if (!watched)
                continue;
            // Neither end keeps the other alive: either may go first.
            const std::weak_ptr<Argument> weakWatched = watched;
            const QPointer<Argument> self(this);
            // With the watched argument as context, the connection ends with it. The watcher may
            // go earlier, which the QPointer shows as null, and the locked pointer holds the
            // watched one during the call.
            QObject::connect(watched.get(), &Argument::updated, watched.get(), [self, weakWatched] {
                const std::shared_ptr<Argument> current = weakWatched.lock();
                if (self && current)
                    self->watchedArgumentUpdated(current);
            });
        }
    }
}

// An argument with a "watch_list" key, even an empty list, does not run its callables for its own
// edits, only for updates of the arguments it watches. The signal goes out last, so watchers react
// after this argument's callables have run.
void Argument::updateValue()
{
    if (!m_definition.contains(QStringLiteral("watch_list")))
        runOnChange();
    emit updated();
}

void Argument::watchedArgumentUpdated(const std::shared_ptr<Argument>&)
{
    runOnChange();
}

// Takes the stored default from the source in use and puts it into the widget, so the widget must
// exist already.
void Argument::loadDefault()
{
    if (config::InternalConfigManager::useCentralizedPreferences()) {
        const std::shared_ptr<preference::Preference> stored =
            preference::PreferenceManager::preference(m_key, QVariant());
        // With nothing stored, the definition's default, the widget and the read-only state all
        // stay as they are.
        if (!stored)
            return;
        if (const std::optional<QString> text = settableText(stored->value()))
            setValueFromText(*text, true);
        // Read back from the widget, so the default has the type and form the field itself gives,
        // not those of the store.
        m_defaultValue = value();
        m_readOnly = stored->isMandated();
        // The level is remembered only for a mandate; saveFormDefault() and clearDefault() use it
        // to tell a shared mandate from the user's own.
        m_mandateLevel = m_readOnly ? stored->level() : QString();
        updateEnabled();
        emit readOnlySet(m_readOnly);
        // saveDefault() passes this text on as the description of the next preference it stores.
        m_defaultOrigin = stored->comment();
        return;
    }
    // The definition's default is the fallback, so a key never saved still fills the field.
    const QVariant stored = config::InternalConfigManager::settings()->value(m_key, m_defaultValue);
    if (const std::optional<QString> text = settableText(stored))
        setValueFromText(*text, true);
    m_defaultValue = value();
    // Local settings carry no mandate, so loading from them lifts an earlier read-only state.
    m_readOnly = false;
    updateEnabled();
    emit readOnlySet(false);
}

// Stores the widget's current value as the default and returns whether the store accepted it. The
// stored mandate flag is taken from m_readOnly, while the mandate parameter picks the wording of
// the comment, so the read-only state must be set before the call, as saveFormDefault() does.
bool Argument::saveDefault(const QString& level, bool mandate)
{
    m_defaultValue = value();
    if (!config::InternalConfigManager::useCentralizedPreferences()) {
        const std::shared_ptr<QSettings> settings = config::InternalConfigManager::settings();
        settings->setValue(m_key, m_defaultValue);
        // Writes the value out now, so that the status below covers this save and not just earlier
        // ones.
        settings->sync();
        return settings->status() == QSettings::NoError;
    }
    // The user level holds each user's own value: saving there is saving one's own default.
    const QString storedLevel = level == LEVEL_USER ? LEVEL_USER_DEFAULTS : level;
    const QString user = storedLevel == LEVEL_USER_DEFAULTS ? util::currentUserName() : ALL_USERS;
    auto stored = textPreference(m_key, storedLevel, m_defaultValue, user, m_readOnly);
    stored->setDescription(m_defaultOrigin);
    stored->setComment(
        (mandate ? QStringLiteral("Mandated in %1") : QStringLiteral("Default set in %1"))
            .arg(storedLevel));
    if (!preference::PreferenceManager::savePreference(stored))
        return false;
    // Recorded only after a successful save, so clearDefault() later looks for the mandate at the
    // level that really holds it.
    if (m_readOnly)
        m_mandateLevel = storedLevel;
    return true;
}

// Saves with or without a mandate. A field mandated at a shared level refuses a save to the user's
// own levels and returns false before anything changes; a save to a shared level goes ahead.
bool Argument::saveFormDefault(const QString& level, bool mandate)
{
    const auto ownLevel = [](const QString& name) {
        return name == LEVEL_USER_DEFAULTS || name == LEVEL_USER;
    };
    if (m_readOnly && ownLevel(level) && !m_mandateLevel.isEmpty() && !ownLevel(m_mandateLevel))
        return false;
    // Must come before saveDefault(), which stores m_readOnly as the mandate flag.
    setReadOnly(mandate);
    return saveDefault(level, mandate);
}

// Returns true when no mandate remains, which holds at once for local settings, where nothing is
// removed. The widget and the read-only state are not touched.
bool Argument::clearDefault()
{
    if (!config::InternalConfigManager::useCentralizedPreferences())
        return true;
    m_defaultValue = value();
    using preference::PreferenceManager;
    PreferenceManager::removeUserValue(
        textPreference(m_key, QString(), m_defaultValue, ALL_USERS, m_readOnly));
    PreferenceManager::removeUserValue(
        textPreference(m_key, LEVEL_USER_DEFAULTS, m_defaultValue, QString(), m_readOnly));
    // A mandate for everybody sits at the level it was set at.
    if (!m_mandateLevel.isEmpty() && m_mandateLevel != LEVEL_USER_DEFAULTS &&
        m_mandateLevel != LEVEL_USER) {
        PreferenceManager::removeUserValue(
            textPreference(m_key, m_mandateLevel, m_defaultValue, ALL_USERS, m_readOnly));
    }
    // Looked up again after the removals: a mandate still in force gives false and keeps
    // m_mandateLevel for a later attempt.
    const std::shared_ptr<preference::Preference> remaining =
        PreferenceManager::preference(m_key, QVariant());
    if (remaining && remaining->isMandated())
        return false;
    m_mandateLevel.clear();
    return true;
}

// The definition and the default can hold the same handles as the parsed members, so all of them
// must let go; one left over would be released after the interpreter has gone. From then on
// runOnChange() and runCallback() find nothing to call.
void Argument::releasePythonObjects()
{
    m_onChange.clear();
    m_callbacks.clear();
    m_selector.reset();
    m_definition = withoutPythonObjects(m_definition).toMap();
    m_defaultValue = withoutPythonObjects(m_defaultValue);
}

} // namespace plugin
