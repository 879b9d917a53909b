#pragma once

#include "util/NonCopyable.h"

#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

class QSqlQuery;
class VnAccessList;
class QSqlQueryModel;
class QSqlTableModel;

namespace security {
class Privilege;
}

// The privilege store: who is known, and who holds which privilege at which level. Answers yes to
// everything while the privilege checks are switched off, without opening the database. It gates
// what the interface offers; the supervisor enforces the farm's own access rights.
// GUI thread only.
class SecurityManager : public type::NonCopyable
{
public:
    ~SecurityManager() override;

    static std::shared_ptr<SecurityManager> instance();

    // Both compare user names without regard to case.
    static bool userExists(const QString& user);
    static bool hasPrivilege(const QString& privilege, const QString& level, const QString& user);
    // Adds the user to the team "global" with the role "user", all or nothing. The caller decides
    // whether the store is in use.
    static void addUser(const QString& user);

    static std::shared_ptr<QSqlTableModel> privilegesModel();
    static std::shared_ptr<QSqlTableModel> rolesModel();
    static std::shared_ptr<QSqlTableModel> usersModel();
    static std::shared_ptr<QSqlTableModel> teamsModel();
    static std::shared_ptr<QSqlTableModel> rolePrivilegesModel();
    static std::shared_ptr<QSqlQueryModel> roleUsersModel();
    static std::shared_ptr<QSqlQueryModel> userTeamsModel();

    static void setRole(const QString& role);
    static void setUser(const QString& user);

    // Level names, highest power first.
    static QStringList privilegeLevels();
    // The user's grants of the privilege by level name.
    static QMap<QString, std::shared_ptr<security::Privilege>>
    userPrivileges(const QString& privilege, const QString& user);

    // Diagnostics on Qt's debug channel: the supervisor's access mask of a user and its names.
    static void printAccess(const QString& name);
    static void printAccessFlags(int mask);

    // Opens another database file than the one beside the program; only before the first use.
    static void setDatabasePath(const QString& path);

private:
    SecurityManager();

    static QMap<QString, std::shared_ptr<security::Privilege>> readPrivileges(QSqlQuery& query);
    static void checkQuery(const QSqlQuery& query, const QString& statement);
    // Runs one statement with its values bound in order; fails the check on any error.
    QSqlQuery runStatement(const QString& statement, const QVariantList& values);
    // The supervisor's access list (request 1008); false when the request fails.
    static bool requestAccessList(VnAccessList& accessList);

    QSqlDatabase m_database;
    QString m_databasePath;
    QString m_currentRole;
    QString m_currentUser;
    std::shared_ptr<QSqlTableModel> m_privilegesModel;
    std::shared_ptr<QSqlTableModel> m_rolesModel;
    std::shared_ptr<QSqlTableModel> m_usersModel;
    std::shared_ptr<QSqlTableModel> m_teamsModel;
    std::shared_ptr<QSqlTableModel> m_rolePrivilegesModel;
    std::shared_ptr<QSqlQueryModel> m_roleUsersModel;
    std::shared_ptr<QSqlQueryModel> m_userTeamsModel;
};
