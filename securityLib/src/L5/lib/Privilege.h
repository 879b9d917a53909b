#pragma once

#include <QString>

namespace security {

// One grant as the store resolves it for a user: one row of v_all_privileges.
class Privilege
{
public:
    Privilege(const QString& trackable, const QString& privilege, const QString& privilegeLevel,
              const QString& userName, const QString& team, const QString& role);

    QString trackable() const { return m_trackable; }
    QString privilege() const { return m_privilege; }
    QString privilegeLevel() const { return m_privilegeLevel; }
    QString userName() const { return m_userName; }
    QString team() const { return m_team; }
    QString role() const { return m_role; }

private:
    QString m_trackable;
    QString m_privilege;
    QString m_privilegeLevel;
    QString m_userName;
    QString m_team;
    QString m_role;
};

} // namespace security
