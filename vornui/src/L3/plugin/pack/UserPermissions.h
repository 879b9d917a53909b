#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace plugin::pack {

// The farm rights of users as menu plugins check them: from the users map of `vn.getusers()`,
// fetched at most once per 10 s and shared by every plugin.
class UserPermissions
{
public:
    // The 21 rights on jobs, then the 4 administrator rights.
    static const QStringList& jobPermissions();
    static const QStringList& adminPermissions();

    // The rights of a user in a users map: the union of every list in the user's entry, else
    // the default entry's; "all" adds the job rights, "admin" the job and administrator rights.
    static QStringList permissionsOf(const QString& user, const QVariantMap& users);

    // The current users map (fetched from the farm when the cached one has expired).
    static QVariantMap users();
    // Drops the cached map; the next check fetches it again.
    static void invalidate();
};

} // namespace plugin::pack
