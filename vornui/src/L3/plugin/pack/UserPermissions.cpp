/*
 * Answers which farm rights a user has, working from a users map that Python fetches from the
 * farm. users() hands out the map through one process-wide cache, created on first use, whose
 * fetch function runs a short script in the main Python module. permissionsOf() touches neither
 * the cache nor Python: it evaluates the map it is given, so a caller normally passes it the
 * result of users().
 */
#include "plugin/pack/UserPermissions.h"

#include "cache/LoneCache.h"
#include "python/Module.h"
#include "python/PythonEnvironment.h"
#include "util/PythonModules.h"

#include <memory>

namespace plugin::pack {

namespace {

constexpr int kUsersTimeoutMs = 10000;

// The script imports nothing, so `vn` must already be bound in the main module when the cache
// calls this.
QVariantMap fetchUsers()
{
    const python::Module main = util::mainPythonModule();
    // A failed request must not leave the previous answer in `users`.
    main.exec(QStringLiteral("globals().pop('users', None)\nusers = vn.getusers()"),
              QStringLiteral("<users>"));
    return main.map(QStringLiteral("users"));
}

// Returns a reference to the pointer itself, so that users() can fill it and the destroyed handler
// can reset it to null.
cache::LoneCache<QVariantMap>*& usersCache()
{
    static cache::LoneCache<QVariantMap>* cache = nullptr;
    return cache;
}

} // namespace

const QStringList& UserPermissions::jobPermissions()
{
    static const QStringList permissions{QStringLiteral("submit_job"),
                                         QStringLiteral("submit_callback"),
                                         QStringLiteral("submit_global_callback"),
                                         QStringLiteral("bump"),
                                         QStringLiteral("kill"),
                                         QStringLiteral("remove"),
                                         QStringLiteral("modify"),
                                         QStringLiteral("preempt"),
                                         QStringLiteral("block"),
                                         QStringLiteral("interrupt"),
                                         QStringLiteral("complete"),
                                         QStringLiteral("unblock"),
                                         QStringLiteral("suspend"),
                                         QStringLiteral("resume"),
                                         QStringLiteral("retry"),
                                         QStringLiteral("requeue"),
                                         QStringLiteral("migrate"),
                                         QStringLiteral("shove"),
                                         QStringLiteral("fail"),
                                         QStringLiteral("retire"),
                                         QStringLiteral("reset")};
    return permissions;
}

const QStringList& UserPermissions::adminPermissions()
{
    static const QStringList permissions{QStringLiteral("lock_host"), QStringLiteral("sudo_admin"),
                                         QStringLiteral("impersonate"), QStringLiteral("admin")};
    return permissions;
}

// Being listed is what counts: a user whose entry is empty gets no rights, not the default ones.
// Without an entry or a default the result is empty.
QStringList UserPermissions::permissionsOf(const QString& user, const QVariantMap& users)
{
    QStringList permissions;
    if (users.contains(user)) {
        const QVariantMap entry = users.value(user).toMap();
        // Iterates over the values only; the keys that group the lists play no part. Lists [kill,
        // bump] and [kill] give kill, bump.
        for (const QVariant& rights : entry)
            permissions += rights.toStringList();
        permissions.removeDuplicates();
    } else if (users.value(QString()).toMap().contains(QString())) {
        permissions = users.value(QString()).toMap().value(QString()).toStringList();
    }
    // The rights are added after duplicates were removed, so names can repeat: [all, kill] becomes
    // 23 entries with kill twice. Test the result with contains(), not by its size.
    if (permissions.contains(QStringLiteral("all"))) {
        permissions += jobPermissions();
    } else if (permissions.contains(QStringLiteral("admin"))) {
        permissions += jobPermissions();
        permissions += adminPermissions();
    }
    return permissions;
}

QVariantMap UserPermissions::users()
{
    cache::LoneCache<QVariantMap>*& cache = usersCache();
    if (!cache) {
        // Owned by the interpreter's environment object, so it goes with the GUI thread's
        // objects at the end, and its expiry timer runs on that thread.
        cache = new cache::LoneCache<QVariantMap>(QStringLiteral("Users"), kUsersTimeoutMs, true,
                                                  fetchUsers);
        cache->setParent(python::PythonEnvironment::instance());
        // Without this reset the static pointer would dangle once the parent deletes the cache,
        // and users() or invalidate() would use freed memory.
        QObject::connect(cache, &QObject::destroyed, [] { usersCache() = nullptr; });
    }
    return cache->value();
}

// Does nothing before the first users() call, since there is no cache to empty yet.
void UserPermissions::invalidate()
{
    if (usersCache())
        usersCache()->free();
}

} // namespace plugin::pack
