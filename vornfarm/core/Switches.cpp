#include "Switches.h"

#include "VnMessage.h"

#include <QStringList>

namespace vornfarm {

namespace {

const QString kReplyVersion = QStringLiteral("reply_version");
const QString kReplyTag = QStringLiteral("reply_tag.");
const QString kRedirectHost = QStringLiteral("redirect_host");
const QString kDelay = QStringLiteral("delay_ms.");
const QString kFault = QStringLiteral("fault.");
const QString kMaxConnections = QStringLiteral("max_connections");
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

bool isWorkerModeKey(const QString& key)
{
    return key.startsWith(kWorkerPrefix) && key.endsWith(kModeSuffix) &&
           key.size() > kWorkerPrefix.size() + kModeSuffix.size();
}

} // namespace

bool Switches::isValid(const QString& key, const QString& value)
{
    if (value.isEmpty()) // back to the default
        return !key.isEmpty();
    if (key == kReplyVersion)
        return value == QLatin1String("530") || value == QLatin1String("529");
    if (key.startsWith(kReplyTag)) {
        static const QStringList tags = {"0", "3", "4", "5", "7"};
        return isTagSuffix(key.mid(kReplyTag.size()), true) && tags.contains(value);
    }
    if (key == kRedirectHost || key == kVersionText || key == kDiscoveryDomain)
        return true;
    if (key.startsWith(kDelay))
        return isTagSuffix(key.mid(kDelay.size()), true) && isInteger(value, 0);
    if (key.startsWith(kFault))
        return isTagSuffix(key.mid(kFault.size()), false) && kFaultNames.indexOf(value) > 0;
    if (key == kMaxConnections)
        return isInteger(value, 0);
    if (key == kIsAdmin)
        return value == QLatin1String("auto") || value == QLatin1String("1") ||
               value == QLatin1String("0");
    if (key == kSupervisorFlags || key == kDiscoveryReplyTag)
        return isInteger(value, INT_MIN);
    if (key == kPingContent)
        return kPingContentNames.contains(value);
    if (isWorkerModeKey(key))
        return kWorkerModeNames.contains(value);
    if (key == kSchedulerPause)
        return value == QLatin1String("1") || value == QLatin1String("0");
    return false;
}

bool Switches::set(const QString& key, const QString& value)
{
    if (!isValid(key, value))
        return false;
    QWriteLocker locker(&m_lock);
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

QString Switches::value(const QString& key) const
{
    QReadLocker locker(&m_lock);
    return m_values.value(key);
}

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
