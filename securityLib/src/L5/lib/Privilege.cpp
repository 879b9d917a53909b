/*
 * Stores the six texts of a grant exactly as passed; all share one type, so swapped arguments
 * would still compile.
 */
#include "lib/Privilege.h"

namespace security {

Privilege::Privilege(const QString& trackable, const QString& privilege,
                     const QString& privilegeLevel, const QString& userName, const QString& team,
                     const QString& role)
    : m_trackable(trackable)
    , m_privilege(privilege)
    , m_privilegeLevel(privilegeLevel)
    , m_userName(userName)
    , m_team(team)
    , m_role(role)
{
}

} // namespace security
