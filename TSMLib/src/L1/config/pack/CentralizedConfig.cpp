/*
 * Keeps one preference in step with the central store for the current user. Construction fetches
 * the value, and load() fetches it again once the refresh interval has passed; store() writes the
 * current value as the user's own. m_stored holds the last answer, and while it is empty store()
 * sends nothing. A refused write sets m_unsaved, which makes load() retry the write before it
 * fetches, so that a fetched value cannot replace the user's.
 */
#include "config/pack/CentralizedConfig.h"

#include "util/Constants.h"
#include "util/PythonModules.h"
#include "util/StringConversion.h"

namespace config::pack {

namespace {

// One interval for all instances, atomic so that it can be changed while another thread reads it.
std::atomic<qint64> s_refreshIntervalMs{CentralizedConfig::DEFAULT_REFRESH_INTERVAL_MS};

// Looked up anew on each use and possibly null, so callers test it first.
ICentralStore* centralStore()
{
    return ICentralStore::instance();
}

} // namespace

qint64 CentralizedConfig::refreshInterval()
{
    return s_refreshIntervalMs.load();
}

void CentralizedConfig::setRefreshInterval(qint64 milliseconds)
{
    s_refreshIntervalMs = milliseconds;
}

CentralizedConfig::CentralizedConfig()
    : IConfig(prototypeDefinition())
{
}

CentralizedConfig::CentralizedConfig(const ConfigDefinition& definition)
    : IConfig(definition)
    , m_user(util::currentUserName())
{
    if (!definition.area.isEmpty()) {
        std::optional<CentralValue> found = fetch();
        // The first fetch may find nothing because the key is not registered yet, so it is added
        // and asked for once more.
        if (!found && centralStore()) {
            centralStore()->addKey(definition.key, definition.label,
                                   util::variantTypeName(definition.defaultValue));
            found = fetch();
        }
        if (found)
            take(*found);
        else
            setAvailable(false);
    }
    // Counts from construction, so a load() shortly afterwards does not ask the store again.
    m_refreshTimer.start();
}

CentralizedConfig::~CentralizedConfig() = default;

std::optional<CentralValue> CentralizedConfig::fetch() const
{
    if (!centralStore())
        return std::nullopt;
    return centralStore()->value(definition().key, m_user, definition().defaultValue);
}

void CentralizedConfig::take(const CentralValue& stored)
{
    m_stored = stored;
    setCurrentValue(stored.value);
    setReadOnly(stored.mandated);
}

void CentralizedConfig::reportStoreFailure()
{
    const QString message =
        QStringLiteral("The central preference store did not save '%1'.").arg(definition().key);
    emit storeFailed(message);
    if (centralStore())
        centralStore()->reportWriteFailed(message);
}

// Needs m_stored to be set: store() checks it, and load() comes here only after store() has set
// m_unsaved.
bool CentralizedConfig::writeUserValue()
{
    const QVariant wanted = currentValue();
    // An equal value is skipped only if it is already the user's own. With 5 set for everybody, a
    // user choosing 5 still gets an entry, which holds when the common value changes later.
    if (m_stored->level == LEVEL_USER && m_stored->value == wanted)
        return true;
    if (!centralStore() || !centralStore()->storeUserValue(definition().key, m_user, wanted))
        return false;
    // The copy changes only after the store has accepted the write, so a refusal leaves it showing
    // what is really stored.
    m_stored->value = wanted;
    m_stored->level = LEVEL_USER;
    m_stored->mandated = false;
    m_stored->comment.clear();
    return true;
}

void CentralizedConfig::store()
{
    if (definition().key.isEmpty() || !m_stored || isReadOnly())
        return;
    // The earlier state is needed because a success is reported as a recovery only when it follows
    // a failure.
    const bool wasUnsaved = m_unsaved;
    m_unsaved = !writeUserValue();
    if (m_unsaved)
        reportStoreFailure();
    else if (wasUnsaved && centralStore())
        centralStore()->reportWriteRetried();
}

void CentralizedConfig::load()
{
    if (definition().key.isEmpty())
        return;
    // With the default of 10000 ms, a load() after 10000 ms still returns here and one after 10001
    // ms goes on.
    if (m_refreshTimer.isValid() && m_refreshTimer.elapsed() <= refreshInterval())
        return;
    // Restarted before the store is asked, so a failing store is also tried just once per
    // interval.
    m_refreshTimer.restart();
    // A value the store refused is the user's until it is saved: tried again, never replaced.
    if (m_unsaved) {
        if (!writeUserValue())
            return;
        m_unsaved = false;
        if (centralStore())
            centralStore()->reportWriteRetried();
    }
    // A refresh that finds nothing keeps the value read before.
    if (const auto found = fetch())
        take(*found);
}

void CentralizedConfig::resetToDefault()
{
    if (!definition().key.isEmpty())
        setValue(definition().defaultValue);
}

void CentralizedConfig::removeUserValue()
{
    if (!m_stored || !centralStore())
        return;
    if (!centralStore()->removeUserValue(definition().key, m_user))
        reportStoreFailure();
}

bool CentralizedConfig::hasUserValue() const
{
    return m_stored && centralStore() && centralStore()->hasUserValue(definition().key, m_user);
}

void CentralizedConfig::setMandate(const QString& level, bool mandated)
{
    if (!m_stored || !centralStore())
        return;
    const QString comment = mandated ? QStringLiteral("Mandated in %1").arg(level)
                                     : QStringLiteral("Default set in %1").arg(level);
    if (!centralStore()->storeLevelValue(definition().key, level, currentValue(), mandated,
                                         comment)) {
        reportStoreFailure();
        return;
    }
    // Set only after the store took the value, so the tool tip does not announce a mandate that
    // was refused.
    m_stored->comment = comment;
}

QString CentralizedConfig::configTypeName() const
{
    return CONFIG_TYPE_CENTRALIZED;
}

QString CentralizedConfig::toolTipText() const
{
    return m_stored ? m_stored->comment : QString();
}

QString CentralizedConfig::valueTypeName() const
{
    return m_stored ? m_stored->typeName : IConfig::valueTypeName();
}

std::shared_ptr<IConfig> CentralizedConfig::newInstance(const ConfigDefinition& definition) const
{
    return std::make_shared<CentralizedConfig>(definition);
}

} // namespace config::pack
