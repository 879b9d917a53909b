/*
 * Serves central preference values from PreferenceManager on the application's thread and from a
 * locked snapshot on other threads. A read on the application's thread records its result in the
 * snapshot, and storeUserValue() does so with the value it wrote; writes from other threads are
 * refused. When the connection is reported lost, a timer calls probe() until the database opens
 * again, after which the preferences are refreshed and connectionRestored is emitted.
 */
#include "preference/CentralStore.h"

#include "database/ScopedSqlQuery.h"
#include "preference/PreferenceManager.h"
#include "util/Constants.h"
#include "util/StringConversion.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace preference {

namespace {

QString snapshotKey(const QString& key, const QString& user)
{
    // The line break keeps user and key apart: without it "ab" with "c" and "a" with "bc" would
    // share an entry. Cleaning the key makes a quoted and an unquoted spelling meet in the same
    // entry.
    return user + QLatin1Char('\n') + PreferenceManager::cleanKey(key);
}

config::CentralValue centralValueOf(const Preference& preference)
{
    return {preference.value(), preference.type(), preference.level(), preference.comment(),
            preference.isMandated()};
}

// The thread whose connection the store uses: the application's.
bool onStoreThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

} // namespace

CentralStore::CentralStore()
{
    m_probeTimer.setInterval(DEFAULT_PROBE_INTERVAL_MS);
    connect(&m_probeTimer, &QTimer::timeout, this, &CentralStore::probe);
    // There is one handler for the whole program and it captures this, so the destructor has to
    // clear it.
    database::ScopedSqlQuery::setConnectionLostHandler(
        [this](const QString& reason) { connectionWasLost(reason); });
}

CentralStore::~CentralStore()
{
    database::ScopedSqlQuery::setConnectionLostHandler({});
}

void CentralStore::setProbeInterval(int milliseconds)
{
    m_probeTimer.setInterval(milliseconds);
}

void CentralStore::connectionWasLost(const QString& reason)
{
    emit connectionLost(reason);
    // The timer belongs to this object's thread.
    QMetaObject::invokeMethod(this, [this] {
        // A second report while the timer runs must not start its interval anew.
        if (!m_probeTimer.isActive())
            m_probeTimer.start();
    });
}

void CentralStore::probe()
{
    if (!database::ScopedSqlQuery::probe())
        return;
    m_probeTimer.stop();
    // What was read while the connection broke may be empty: the next reads go to the database.
    PreferenceManager::refresh();
    // Comes last, so that whoever reads in answer to it finds the cached maps already marked
    // stale.
    emit connectionRestored();
}

void CentralStore::remember(const QString& key, const QString& user,
                            const std::optional<config::CentralValue>& value)
{
    QMutexLocker locker(&m_snapshotMutex);
    if (value)
        m_snapshot.insert(snapshotKey(key, user), *value);
    else
        m_snapshot.remove(snapshotKey(key, user));
}

std::optional<config::CentralValue> CentralStore::value(const QString& key, const QString& user,
                                                        const QVariant& defaultValue)
{
    if (!onStoreThread()) {
        QMutexLocker locker(&m_snapshotMutex);
        // defaultValue plays no part here: a key that the application's thread has neither read
        // nor stored gives no value.
        const auto found = m_snapshot.constFind(snapshotKey(key, user));
        if (found == m_snapshot.constEnd())
            return std::nullopt;
        return *found;
    }
    std::optional<config::CentralValue> result;
    if (const auto preference = PreferenceManager::userPreference(key, user, defaultValue))
        result = centralValueOf(*preference);
    remember(key, user, result);
    return result;
}

bool CentralStore::addKey(const QString& key, const QString& description, const QString& typeName)
{
    return onStoreThread() && PreferenceManager::addPreference(key, description, typeName, 1, 0);
}

bool CentralStore::storeUserValue(const QString& key, const QString& user, const QVariant& value)
{
    if (!onStoreThread())
        return false;
    const auto preference = std::make_shared<Preference>(
        key, util::variantTypeName(value), LEVEL_USER_DEFAULTS, value, user, 0, false, 0);
    if (!PreferenceManager::savePreference(preference))
        return false;
    QMutexLocker locker(&m_snapshotMutex);
    const QString name = snapshotKey(key, user);
    // A type known from an earlier read is kept; otherwise the one derived from the value is used.
    // The level is LEVEL_USER, as a read would return it, although the write used
    // LEVEL_USER_DEFAULTS.
    config::CentralValue stored = m_snapshot.value(name, {QVariant(), preference->type()});
    stored.value = value;
    stored.level = LEVEL_USER;
    stored.comment.clear();
    stored.mandated = false;
    m_snapshot.insert(name, stored);
    return true;
}

bool CentralStore::storeLevelValue(const QString& key, const QString& level, const QVariant& value,
                                   bool mandated, const QString& comment)
{
    if (!onStoreThread())
        return false;
    // The snapshot is not touched here: other threads see the new value after the next read of it
    // on the application's thread.
    const auto preference = std::make_shared<Preference>(key, util::variantTypeName(value), level,
                                                         value, ALL_USERS, 0, mandated, 0);
    preference->setComment(comment);
    return PreferenceManager::savePreference(preference);
}

bool CentralStore::hasUserValue(const QString& key, const QString& user)
{
    return onStoreThread() && PreferenceManager::hasUserValue(key, LEVEL_USER_DEFAULTS, user);
}

bool CentralStore::removeUserValue(const QString& key, const QString& user)
{
    if (!onStoreThread())
        return false;
    // The type is given because Preference does not accept an empty one; no value is written.
    const auto preference = std::make_shared<Preference>(key, TYPE_NAME_TEXT, LEVEL_USER_DEFAULTS,
                                                         QVariant(), user, 0, false, 0);
    // Nothing of the user's own to remove is no failure.
    return !PreferenceManager::hasUserValue(preference) ||
           PreferenceManager::removeUserValue(preference);
}

void registerCentralStore()
{
    config::ICentralStore::registerStore(std::make_shared<CentralStore>());
}

} // namespace preference
