/*
 * Keeps named cache entries in a two-level map, category first and then name, for the whole
 * process. The public calls are static: each fetches the one manager, takes the file's mutex and
 * works on that manager's map. add() and get() both finish in checkedEntry(), so a missing
 * category, a missing name and an emptied entry fail with different messages, while contains()
 * answers the same questions without failing. The mutex covers the map alone; a returned entry is
 * used after it has been released.
 */
#include "cache/CacheManager.h"

#include "cache/ICacheable.h"
#include "util/Assert.h"

#include <QDebug>
#include <QMutex>

namespace cache {

namespace {

QMutex& cacheManagerMutex()
{
    // A function-local static is built on first use, so code that runs during static
    // initialisation can already lock it.
    static QMutex mutex;
    return mutex;
}

} // namespace

CacheManager::CacheManager() = default;

CacheManager::~CacheManager() = default;

std::shared_ptr<CacheManager> CacheManager::instance()
{
    // The constructor is private, so std::make_shared could not reach it; hence the plain new.
    static const std::shared_ptr<CacheManager> manager(new CacheManager);
    return manager;
}

void CacheManager::add(const QString& category, const QString& name,
                       const std::shared_ptr<ICacheable>& entry)
{
    exception::assertCondition(
        entry != nullptr, QStringLiteral(__FILE__), __LINE__,
        QStringLiteral("Attempting to add cache '%1' but it is invalid").arg(name));
    const auto manager = instance();
    QMutexLocker locker(&cacheManagerMutex());
    // operator[] creates the category on demand. A replaced entry may be destroyed here with the
    // mutex held, so an entry's destructor must not call this class: the mutex is not recursive.
    manager->m_entries[category][name] = entry;
    manager->checkedEntry(category, name);
}

std::shared_ptr<ICacheable> CacheManager::get(const QString& category, const QString& name)
{
    const auto manager = instance();
    QMutexLocker locker(&cacheManagerMutex());
    return manager->checkedEntry(category, name);
}

bool CacheManager::contains(const QString& category, const QString& name)
{
    const auto manager = instance();
    QMutexLocker locker(&cacheManagerMutex());
    const auto categoryIt = manager->m_entries.constFind(category);
    if (categoryIt == manager->m_entries.constEnd())
        return false;
    const auto entryIt = categoryIt->constFind(name);
    // A removed entry keeps its name with a null pointer, so finding the name is not enough.
    return entryIt != categoryIt->constEnd() && entryIt.value() != nullptr;
}

void CacheManager::remove(const QString& category, const QString& name)
{
    const auto manager = instance();
    QMutexLocker locker(&cacheManagerMutex());
    const auto categoryIt = manager->m_entries.find(category);
    if (categoryIt == manager->m_entries.end())
        return;
    const auto entryIt = categoryIt->find(name);
    if (entryIt != categoryIt->end())
        entryIt.value().reset();
}

// Called with the mutex held.
std::shared_ptr<ICacheable> CacheManager::checkedEntry(const QString& category,
                                                       const QString& name) const
{
    const auto categoryIt = m_entries.constFind(category);
    if (categoryIt == m_entries.constEnd())
        qDebug() << "Category" << category << "missing from cacheManager";
    // The lookup below dereferences categoryIt, so this check has to come first.
    exception::assertCondition(
        categoryIt != m_entries.constEnd(), QStringLiteral(__FILE__), __LINE__,
        QStringLiteral("CacheManager does not contain category '%1'").arg(category));
    const auto entryIt = categoryIt->constFind(name);
    exception::assertCondition(
        entryIt != categoryIt->constEnd(), QStringLiteral(__FILE__), __LINE__,
        QStringLiteral("CacheManager category '%1' does not contain cache '%2'")
            .arg(category, name));
    exception::assertCondition(
        entryIt.value() != nullptr, QStringLiteral(__FILE__), __LINE__,
        QStringLiteral("CacheManager contains %1::%2 but it is invalid").arg(category, name));
    return entryIt.value();
}

} // namespace cache
