/*
 * Holds run-time switches as text in one map, checks each against a table of rules when it is
 * stored and turns it into a typed value when it is read. A write runs from set through problem
 * and ruleFor to the accepts function of the matching rule, and only then takes the write lock.
 * Because the map therefore holds only accepted, non-empty texts, the getters convert them without
 * checking again and take an empty text to mean unset. Defaults come from the getters; the default
 * texts in the table serve the catalogue alone, so the two have to be kept in step.
 */
#include "Switches.h"

#include "FrameServer.h"
#include "VnMessage.h"

#include <QStringList>
#include <QVector>

#include <functional>

namespace vornfarm {

namespace {

const QString kReplyVersion = QStringLiteral("reply_version");
const QString kReplyTag = QStringLiteral("reply_tag.");
const QString kRedirectHost = QStringLiteral("redirect_host");
const QString kDelay = QStringLiteral("delay_ms.");
const QString kFault = QStringLiteral("fault.");
const QString kMaxConnections = QStringLiteral("max_connections");
const QString kIdleTimeout = QStringLiteral("idle_timeout_ms");
const QString kRequestBudget = QStringLiteral("request_budget");
const QString kIsAdmin = QStringLiteral("is_admin");
const QString kSupervisorFlags = QStringLiteral("supervisor_flags");
const QString kVersionText = QStringLiteral("version_text");
const QString kPingContent = QStringLiteral("ping_content");
const QString kWorkerPrefix = QStringLiteral("worker.");
const QString kModeSuffix = QStringLiteral(".mode");
const QString kDiscoveryReplyTag = QStringLiteral("discovery.reply_tag");
const QString kDiscoveryDomain = QStringLiteral("discovery.domain");
const QString kSchedulerPause = QStringLiteral("scheduler.pause");
const QString kAnyTag = QStringLiteral("*");

// The position of a name is its value in Switches::Fault, so both must keep the same order:
// "truncate" stands at 3, as does Fault::Truncate. The empty text at 0 takes the place of
// Fault::None. The two lists below follow PingContent and WorkerMode in the same way.
const QStringList kFaultNames = {QString(),
                                 QStringLiteral("blank"),
                                 QStringLiteral("mismatch"),
                                 QStringLiteral("truncate"),
                                 QStringLiteral("badversion"),
                                 QStringLiteral("zerolen"),
                                 QStringLiteral("badzlib"),
                                 QStringLiteral("close"),
                                 QStringLiteral("silent")};
const QStringList kPingContentNames = {QStringLiteral("intro"), QStringLiteral("olderror"),
                                       QStringLiteral("none")};
const QStringList kWorkerModeNames = {QStringLiteral("normal"), QStringLiteral("silent"),
                                      QStringLiteral("short"), QStringLiteral("refuse"),
                                      QStringLiteral("tag4")};

// Text beyond the range of int, such as "3000000000", makes toInt report failure and is refused,
// so a getter's later toInt cannot fail on a value stored under this check.
bool isInteger(const QString& text, int minimum)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value >= minimum;
}

// A request tag, or "*" where a switch may apply to every tag.
bool isTagSuffix(const QString& suffix, bool allowAny)
{
    return (allowAny && suffix == kAnyTag) || isInteger(suffix, 0);
}

} // namespace

namespace {

// One switch: how its key looks, what it takes, its default and what it does. Keys with a
// suffix ("<tag>", "<name>") match by prefix and suffix.
struct SwitchRule
{
    QString prefix;
    QString suffix;    // after the variable part; empty for a fixed key
    QString variable;  // "<tag>", "<tag>|*", "<name>"; empty for a fixed key
    QString values;    // for people
    QString byDefault; // for people
    QString what;
    // Gets the variable part of the key, empty for a fixed key, and a value that is never empty,
    // as problem deals with empty values first.
    std::function<bool(const QString& part, const QString& value)> accepts;
};

bool oneOf(const QString& value, const QStringList& names)
{
    return names.contains(value);
}

// The table is a local static, so it is built once, on the first call, even if several threads
// arrive together. Afterwards it is only read, which is why no lock guards it.
const QVector<SwitchRule>& rules()
{
    static const QVector<SwitchRule> table = {
        {kReplyVersion,
         {},
         {},
         "530|529",
         "530",
         "version stamped on replies",
         [](const QString&, const QString& v) {
             return oneOf(v, {"530", "529"});
         }},
        {kReplyTag,
         {},
         "<tag>|*",
         "0|3|4|5|7",
         "(none)",
         "force the reply tag",
         [](const QString& part, const QString& v) {
             return isTagSuffix(part, true) && oneOf(v, {"0", "3", "4", "5", "7"});
         }},
        {kRedirectHost,
         {},
         {},
         "host",
         "(none)",
         "host named by tag-7 replies",
         [](const QString&, const QString&) {
             return true;
         }},
        {kDelay,
         {},
         "<tag>|*",
         "ms",
         "0",
         "delay before replying",
         [](const QString& part, const QString& v) {
             return isTagSuffix(part, true) && isInteger(v, 0);
         }},
        {kFault,
         {},
         "<tag>",
         kFaultNames.mid(1).join('|'),
         "(none)",
         "broken reply",
         [](const QString& part, const QString& v) {
             // No "*" here, because fault looks up the exact tag only. Position 0 is the empty
             // name standing for no fault, so a usable name must be found above it.
             return isTagSuffix(part, false) && kFaultNames.indexOf(v) > 0;
         }},
        {kMaxConnections,
         {},
         {},
         "N",
         "0 (no limit)",
         "tag 5 beyond N open connections",
         [](const QString&, const QString& v) {
             return isInteger(v, 0);
         }},
        {kIdleTimeout,
         {},
         {},
         "ms",
         QString::number(Switches::kDefaultIdleTimeoutMs),
         "close a connection whose request has not come in by then",
         [](const QString&, const QString& v) {
             return isInteger(v, 1);
         }},
        {kRequestBudget,
         {},
         {},
         "bytes",
         QString::number(FrameServer::kRequestBudget),
         "bytes all requests being read or handled may hold at once (at most the default)",
         [](const QString&, const QString& v) {
             bool ok = false;
             const qint64 bytes = v.toLongLong(&ok);
             // The switch can lower the budget but not raise it above the built-in one, and 0 is
             // refused.
             return ok && bytes >= 1 && bytes <= FrameServer::kRequestBudget;
         }},
        {kIsAdmin,
         {},
         {},
         "auto|1|0",
         "auto",
         "answer to the is-admin request",
         [](const QString&, const QString& v) {
             return oneOf(v, {"auto", "1", "0"});
         }},
        {kSupervisorFlags,
         {},
         {},
         "int",
         QString::number(Switches::kDefaultSupervisorFlags),
         "supervisor_flags of the configuration",
         [](const QString&, const QString& v) {
             return isInteger(v, INT_MIN);
         }},
        {kVersionText,
         {},
         {},
         "text",
         "7.5-1",
         "version in the ping answer",
         [](const QString&, const QString&) {
             return true;
         }},
        {kPingContent,
         {},
         {},
         kPingContentNames.join('|'),
         "intro",
         "content of the ping answer",
         [](const QString&, const QString& v) {
             return kPingContentNames.contains(v);
         }},
        {kWorkerPrefix, kModeSuffix, "<name>", kWorkerModeNames.join('|'), "normal",
         "how a worker answers",
         [](const QString& part, const QString& v) {
             return !part.isEmpty() && kWorkerModeNames.contains(v);
         }},
        {kDiscoveryReplyTag,
         {},
         {},
         "tag",
         QString::number(Switches::kDiscoveryTag),
         "tag of discovery answers",
         [](const QString&, const QString& v) {
             return isInteger(v, INT_MIN);
         }},
        {kDiscoveryDomain,
         {},
         {},
         "name",
         "(the farm's domain)",
         "domain discovery answers",
         [](const QString&, const QString&) {
             return true;
         }},
        {kSchedulerPause,
         {},
         {},
         "1|0",
         "0",
         "stop the automatic ticks",
         [](const QString&, const QString& v) {
             return oneOf(v, {"1", "0"});
         }},
    };
    return table;
}

// Finds the rule for a key and puts the text between prefix and suffix into part: "worker.a.mode"
// gives "a", "delay_ms.6" gives "6", a fixed key gives an empty text. The first match in the table
// wins, so a new prefix must not cover an existing key. Without a match, part is left as it was.
const SwitchRule* ruleFor(const QString& key, QString* part)
{
    for (const SwitchRule& rule : rules()) {
        // The length test keeps prefix and suffix from sharing characters. "worker.mode" begins
        // with "worker." and ends with ".mode", but its 11 characters are fewer than the 7 + 5
        // needed, so it is no match. Without the test, mid would get the length -1, which means
        // the rest of the text.
        if (rule.variable.isEmpty() ? key == rule.prefix
                                    : key.startsWith(rule.prefix) && key.endsWith(rule.suffix) &&
                                          key.size() >= rule.prefix.size() + rule.suffix.size()) {
            *part =
                key.mid(rule.prefix.size(), key.size() - rule.prefix.size() - rule.suffix.size());
            return &rule;
        }
    }
    return nullptr;
}

} // namespace

QString Switches::problem(const QString& key, const QString& value)
{
    QString part;
    const SwitchRule* rule = ruleFor(key, &part);
    if (!rule)
        return QStringLiteral("unknown switch %1 (vornfarm ctl --help lists them)").arg(key);
    // An empty value skips accepts, but only after the key has matched a rule, so clearing an
    // unknown switch is still refused.
    if (value.isEmpty() || rule->accepts(part, value)) // empty: back to the default
        return QString();
    return QStringLiteral("%1 wants %2, not \"%3\"").arg(key, rule->values, value);
}

bool Switches::isValid(const QString& key, const QString& value)
{
    return problem(key, value).isEmpty();
}

QStringList Switches::catalogue()
{
    QStringList lines;
    for (const SwitchRule& rule : rules()) {
        const QString key = rule.prefix + rule.variable + rule.suffix;
        lines << QStringLiteral("  %1=%2  (default %3)  %4")
                     .arg(key, rule.values, rule.byDefault, rule.what);
    }
    return lines;
}

int Switches::idleTimeoutMs() const
{
    const QString text = value(kIdleTimeout);
    return text.isEmpty() ? kDefaultIdleTimeoutMs : text.toInt();
}

qint64 Switches::requestBudget() const
{
    const QString text = value(kRequestBudget);
    return text.isEmpty() ? FrameServer::kRequestBudget : text.toLongLong();
}

bool Switches::set(const QString& key, const QString& value)
{
    if (!isValid(key, value))
        return false;
    QWriteLocker locker(&m_lock);
    // Removing the key, instead of storing an empty text, is what lets perTag fall back to "*"
    // once a tag's own switch is cleared.
    if (value.isEmpty())
        m_values.remove(key);
    else
        m_values.insert(key, value);
    return true;
}

QMap<QString, QString> Switches::all() const
{
    QReadLocker locker(&m_lock);
    return m_values;
}

// Takes the read lock itself, so it must not be called with m_lock held for writing: the lock is
// not recursive and the thread would wait for itself. A missing key gives an empty text.
QString Switches::value(const QString& key) const
{
    QReadLocker locker(&m_lock);
    return m_values.value(key);
}

// Looks for the tag's own switch first and for "*" second, both under one lock so that a set
// cannot fall between the two. With delay_ms.*=500 and delay_ms.6=0, tag 6 gets 0 and tag 7 gets
// 500: a stored "0" counts as a setting of its own.
QString Switches::perTag(const QString& prefix, int tag) const
{
    QReadLocker locker(&m_lock);
    const auto own = m_values.constFind(prefix + QString::number(tag));
    if (own != m_values.constEnd())
        return own.value();
    return m_values.value(prefix + kAnyTag);
}

int Switches::replyVersion() const
{
    const QString text = value(kReplyVersion);
    return text.isEmpty() ? VnMessage::kProtocolVersion : text.toInt();
}

int Switches::forcedReplyTag(int requestTag) const
{
    const QString text = perTag(kReplyTag, requestTag);
    // 0 is a tag that can be forced, so "nothing forced" needs -1.
    return text.isEmpty() ? -1 : text.toInt();
}

QString Switches::redirectHost() const
{
    return value(kRedirectHost);
}

int Switches::delayMs(int requestTag) const
{
    return perTag(kDelay, requestTag).toInt();
}

Switches::Fault Switches::fault(int requestTag) const
{
    // An unset switch reads as the empty text, found at position 0, hence None. For "close" the
    // position is 7 and the cast gives Fault::Close.
    const int index = kFaultNames.indexOf(value(kFault + QString::number(requestTag)));
    return index <= 0 ? Fault::None : Fault(index);
}

int Switches::maxConnections() const
{
    return value(kMaxConnections).toInt();
}

int Switches::isAdminOverride() const
{
    const QString text = value(kIsAdmin);
    // The text "auto" can be stored, so it has to be caught before toInt, which would turn it into
    // 0, the same as an explicit "0".
    return text.isEmpty() || text == QLatin1String("auto") ? -1 : text.toInt();
}

int Switches::supervisorFlags() const
{
    const QString text = value(kSupervisorFlags);
    return text.isEmpty() ? kDefaultSupervisorFlags : text.toInt();
}

QString Switches::versionText() const
{
    return value(kVersionText);
}

Switches::PingContent Switches::pingContent() const
{
    const int index = kPingContentNames.indexOf(value(kPingContent));
    // This list has no empty name, so an unset switch gives -1, not 0 as in fault.
    return index < 0 ? PingContent::Intro : PingContent(index);
}

Switches::WorkerMode Switches::workerMode(const QString& worker) const
{
    const int index = kWorkerModeNames.indexOf(value(kWorkerPrefix + worker + kModeSuffix));
    return index < 0 ? WorkerMode::Normal : WorkerMode(index);
}

int Switches::discoveryReplyTag() const
{
    const QString text = value(kDiscoveryReplyTag);
    return text.isEmpty() ? kDiscoveryTag : text.toInt();
}

QString Switches::discoveryDomain() const
{
    return value(kDiscoveryDomain);
}

bool Switches::schedulerPaused() const
{
    return value(kSchedulerPause) == QLatin1String("1");
}

} // namespace vornfarm
