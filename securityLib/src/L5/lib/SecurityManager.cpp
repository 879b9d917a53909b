/*
 * Answers who is known and who holds which privilege from one SQLite connection, and serves the
 * same tables as Qt models for editing and browsing. The first call of instance() opens the
 * database and builds the models, so a different path has to be set before it. Privilege checks
 * and user creation pass their SQL through runStatement, which binds the values and checks for
 * errors. The browsing models form a chain: the picked role narrows the privilege and user lists,
 * and the picked user narrows the team list. Printing access masks is separate and asks the
 * supervisor, not the database.
 */
#include "lib/SecurityManager.h"

#include "config/InternalConfigManager.h"
#include "lib/Privilege.h"
#include "util/Assert.h"

#include "VnRequests.h"
#include "VnAccess.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlTableModel>

#include <atomic>

namespace {

const QString SECURITY_DB_DRIVER = QStringLiteral("QSQLITE");
const QString SECURITY_DB_CONNECTION = QStringLiteral("SecurityDB");
const QString SECURITY_DB_RELATIVE_PATH = QStringLiteral("/resources/data/securityLib.sqlite");
// Stand for "nothing picked". They go through the same filters and queries as real names and give
// empty lists as long as the store has no role or user so named.
const QString NO_SUCH_ROLE = QStringLiteral("no_such_role");
const QString NO_SUCH_USER = QStringLiteral("no_such_user");
const QString NEW_USER_TEAM = QStringLiteral("global");
const QString NEW_USER_ROLE = QStringLiteral("user");

// The supervisor's access mask: names of its bits and composites.
struct AccessBitName
{
    // A bit position, not a mask: 4 is tested as 1u << 4, which is 16.
    int bit;
    const char* name;
};
const AccessBitName JOB_ACCESS_BITS[] = {
    {0, "VN_SECURITY_SUBMIT_JOB"},
    {1, "VN_SECURITY_SUBMIT_CALLBACK"},
    {2, "VN_SECURITY_SUBMIT_GLOBAL_CALLBACK"},
    {3, "VN_SECURITY_BUMP"},
    {4, "VN_SECURITY_KILL"},
    {5, "VN_SECURITY_REMOVE"},
    {6, "VN_SECURITY_MODIFY"},
    {7, "VN_SECURITY_PREEMPT"},
    {8, "VN_SECURITY_BLOCK"},
    {9, "VN_SECURITY_INTERRUPT"},
    {10, "VN_SECURITY_COMPLETE"},
    {11, "VN_SECURITY_UNBLOCK"},
    {12, "VN_SECURITY_SUSPEND"},
    {13, "VN_SECURITY_RESUME"},
    {14, "VN_SECURITY_RETRY"},
    {15, "VN_SECURITY_REQUEUE"},
    {16, "VN_SECURITY_MIGRATE"},
    {17, "VN_SECURITY_SHOVE"},
    {18, "VN_SECURITY_FAIL"},
    {19, "VN_SECURITY_RETIRE"},
    {20, "VN_SECURITY_RESET"},
};
const AccessBitName ADMIN_ACCESS_BITS[] = {
    {27, "VN_SECURITY_LOCK_HOST"},
    {28, "VN_SECURITY_SUDO_ADMIN"},
    {29, "VN_SECURITY_IMPERSONATE"},
    {30, "VN_SECURITY_ADMIN"},
};
// Bits 0 to 20, the same range as JOB_ACCESS_BITS.
constexpr quint32 VN_SECURITY_ALL = 0x1FFFFF;
// Bits 0 to 20 without 2 and 3, plus bit 27.
constexpr quint32 VN_SECURITY_DEFAULT = 0x81FFFF3;
// Bit 31, the sign bit of the int that printAccessFlags receives.
constexpr quint32 VN_SECURITY_UNDEFINED = 0x80000000u;

// A function-local static is built on first use, so the path can be set or read even while other
// static objects are still being initialised.
QString& securityDatabasePathOverride()
{
    static QString path;
    return path;
}

std::atomic<bool> securityManagerCreated{false};

// The two-argument arg() replaces both places in one pass, so a "%2" inside the error text stays
// as it is.
QString securityDatabaseErrorText(const QString& errorText, const QString& statement)
{
    return QStringLiteral("Security database error: %1\n\n%2").arg(errorText, statement);
}

// Builds a model without a Qt parent, so the shared pointers alone decide its lifetime. The table
// has to be set before fieldIndex can find the sort column.
std::shared_ptr<QSqlTableModel> makeSecurityTableModel(const QSqlDatabase& database,
                                                       const QString& table,
                                                       QSqlTableModel::EditStrategy strategy,
                                                       const QString& sortColumn)
{
    auto model = std::make_shared<QSqlTableModel>(nullptr, database);
    model->setTable(table);
    model->setEditStrategy(strategy);
    // Sorting selects the rows.
    model->sort(model->fieldIndex(sortColumn), Qt::AscendingOrder);
    return model;
}

// "role = '<name>'" with the name as a value the driver escapes: it never becomes SQL.
QString roleFilter(const QSqlDatabase& database, const QString& role)
{
    // The string type makes the driver quote the value: the role o'neil gives "role" = 'o''neil'.
    QSqlField field(QStringLiteral("role"), QVariant::String);
    field.setValue(role);
    const QSqlDriver* driver = database.driver();
    return QStringLiteral("%1 = %2").arg(
        driver->escapeIdentifier(field.name(), QSqlDriver::FieldName), driver->formatValue(field));
}

} // namespace

SecurityManager::SecurityManager()
    : m_databasePath(securityDatabasePathOverride().isEmpty()
                         ? QCoreApplication::applicationDirPath() + SECURITY_DB_RELATIVE_PATH
                         : securityDatabasePathOverride())
    , m_currentRole(NO_SUCH_ROLE)
    , m_currentUser(NO_SUCH_USER)
{
    // Built in as well, but the program works on the installed file.
    Q_INIT_RESOURCE(securityLib);

    exception::assertCondition(
        QSqlDatabase::isDriverAvailable(SECURITY_DB_DRIVER), QStringLiteral(__FILE__), __LINE__,
        QStringLiteral("SQL driver '%1' is not available").arg(SECURITY_DB_DRIVER));
    // SQLite creates a missing file on opening, so without this check a wrong path would give an
    // empty database instead of a failure.
    exception::assertCondition(
        QFileInfo::exists(m_databasePath), QStringLiteral(__FILE__), __LINE__,
        QStringLiteral("Database file '%1' does not exist").arg(m_databasePath));

    // A named connection leaves the application's default connection alone; the destructor removes
    // it by the same name.
    m_database = QSqlDatabase::addDatabase(SECURITY_DB_DRIVER, SECURITY_DB_CONNECTION);
    m_database.setDatabaseName(m_databasePath);
    if (!m_database.open())
        qDebug() << "ERROR!!!" << m_database.lastError().text();

    // With OnManualSubmit, edits stay in the model until submitAll() is called; the users and
    // teams models below use OnRowChange and write an edited row when another row is selected.
    m_privilegesModel =
        makeSecurityTableModel(m_database, QStringLiteral("privileges"),
                               QSqlTableModel::OnManualSubmit, QStringLiteral("name"));
    m_rolesModel = makeSecurityTableModel(m_database, QStringLiteral("v_roles"),
                                          QSqlTableModel::OnManualSubmit, QStringLiteral("name"));
    m_usersModel = makeSecurityTableModel(m_database, QStringLiteral("users"),
                                          QSqlTableModel::OnRowChange, QStringLiteral("username"));
    m_teamsModel = makeSecurityTableModel(m_database, QStringLiteral("teams"),
                                          QSqlTableModel::OnRowChange, QStringLiteral("name"));
    m_rolePrivilegesModel =
        makeSecurityTableModel(m_database, QStringLiteral("v_role_privileges"),
                               QSqlTableModel::OnManualSubmit, QStringLiteral("role"));
    // Replaces the full list loaded by the sort with the rows of the placeholder role, until
    // setRole picks a real one.
    m_rolePrivilegesModel->setFilter(roleFilter(m_database, m_currentRole));
    m_rolePrivilegesModel->select();
    m_roleUsersModel = std::make_shared<QSqlQueryModel>();
    m_userTeamsModel = std::make_shared<QSqlQueryModel>();

    // Set last, so a constructor left by an exception still allows another path to be set.
    securityManagerCreated = true;
}

SecurityManager::~SecurityManager()
{
    // The models hold queries on the connection: they go before it.
    m_privilegesModel.reset();
    m_rolesModel.reset();
    m_usersModel.reset();
    m_teamsModel.reset();
    m_rolePrivilegesModel.reset();
    m_roleUsersModel.reset();
    m_userTeamsModel.reset();
    m_database.close();
    // removeDatabase expects no handle on the connection to remain, so the member's own handle is
    // dropped first.
    m_database = QSqlDatabase();
    QSqlDatabase::removeDatabase(SECURITY_DB_CONNECTION);
}

// The static is initialised once, on the first call. The constructor is private, which rules out
// make_shared here.
std::shared_ptr<SecurityManager> SecurityManager::instance()
{
    static const std::shared_ptr<SecurityManager> manager(new SecurityManager);
    return manager;
}

void SecurityManager::setDatabasePath(const QString& path)
{
    exception::assertCondition(!securityManagerCreated, QStringLiteral(__FILE__), __LINE__,
                               QStringLiteral("The security database is already open"));
    // An empty path selects the file beside the program again, because the constructor takes empty
    // as "not set".
    securityDatabasePathOverride() = path;
}

bool SecurityManager::userExists(const QString& user)
{
    if (!config::InternalConfigManager::isSecurityEnabled())
        return true;
    // Same name comparison as the privilege view lookup of userPrivileges.
    QSqlQuery query = instance()->runStatement(
        QStringLiteral("SELECT id FROM users WHERE lower(username) = lower(?)"), {user});
    // One matching row is enough, so duplicates do no harm. SQLite's lower() by default folds only
    // ASCII letters: "Anna" matches "anna", but "Ö" does not match "ö".
    return query.next();
}

// Grants a level if the user holds it or one of higher power. With the checks on, an unknown user
// or privilege yields an empty map and so false.
bool SecurityManager::hasPrivilege(const QString& privilege, const QString& level,
                                   const QString& user)
{
    if (!config::InternalConfigManager::isSecurityEnabled())
        return true;

    const auto heldLevels = userPrivileges(privilege, user);
    // The exact match comes first, so it also holds for a level name that privilege_levels does
    // not list.
    if (heldLevels.contains(level))
        return true;

    // Read once and kept for the life of the process; later changes to the privilege_levels table
    // have no effect here.
    static const QStringList levelsByPower = privilegeLevels();
    const int requested = levelsByPower.indexOf(level);
    if (requested < 0)
        return false;
    for (auto it = heldLevels.constBegin(); it != heldLevels.constEnd(); ++it) {
        // A level missing from the list has index -1, which would otherwise count as stronger than
        // every listed one.
        const int held = levelsByPower.indexOf(it.key());
        // A smaller index means more power. With levels A, B, C in falling order, holding A (0)
        // covers a request for C (2), while holding C does not cover A.
        if (held >= 0 && held < requested)
            return true;
    }
    return false;
}

void SecurityManager::addUser(const QString& user)
{
    const auto self = instance();
    QSqlDatabase& database = self->m_database;
    exception::assertCondition(
        database.transaction(), QStringLiteral(__FILE__), __LINE__,
        securityDatabaseErrorText(database.lastError().text(), QStringLiteral("BEGIN")));
    try {
        // Has to run first: the membership insert below looks up the id of this new row.
        self->runStatement(QStringLiteral("INSERT INTO users (username) VALUES (?)"), {user});
        // Names become ids here, compared with regard to case. If a name occurs twice, the lowest
        // id wins; a name not found gives NULL for its column.
        self->runStatement(
            QStringLiteral("INSERT INTO user_to_team_to_role (\"user\", team, role) VALUES ("
                           "(SELECT id FROM users WHERE username = ? ORDER BY id LIMIT 1), "
                           "(SELECT id FROM teams WHERE name = ? ORDER BY id LIMIT 1), "
                           "(SELECT id FROM roles WHERE name = ? ORDER BY id LIMIT 1))"),
            {user, NEW_USER_TEAM, NEW_USER_ROLE});
        exception::assertCondition(
            database.commit(), QStringLiteral(__FILE__), __LINE__,
            securityDatabaseErrorText(database.lastError().text(), QStringLiteral("COMMIT")));
    } catch (...) {
        // A user without membership would be known but hold nothing: keep neither row.
        database.rollback();
        // The caller still gets the original error after the rollback.
        throw;
    }
}

// The callers of this and the following getters share ownership of the model, but it keeps working
// on the manager's connection and is of no use once that is closed.
std::shared_ptr<QSqlTableModel> SecurityManager::privilegesModel()
{
    return instance()->m_privilegesModel;
}

std::shared_ptr<QSqlTableModel> SecurityManager::rolesModel()
{
    return instance()->m_rolesModel;
}

std::shared_ptr<QSqlTableModel> SecurityManager::usersModel()
{
    return instance()->m_usersModel;
}

std::shared_ptr<QSqlTableModel> SecurityManager::teamsModel()
{
    return instance()->m_teamsModel;
}

std::shared_ptr<QSqlTableModel> SecurityManager::rolePrivilegesModel()
{
    return instance()->m_rolePrivilegesModel;
}

// Filled by setRole; empty until then.
std::shared_ptr<QSqlQueryModel> SecurityManager::roleUsersModel()
{
    return instance()->m_roleUsersModel;
}

// Filled by setUser for the current role; empty until then.
std::shared_ptr<QSqlQueryModel> SecurityManager::userTeamsModel()
{
    return instance()->m_userTeamsModel;
}

// Switches the browsing models to a role: first its privileges, then its users, and last the
// teams, which are emptied because no user of the new role is picked yet.
void SecurityManager::setRole(const QString& role)
{
    const auto self = instance();
    // Stored before the call of setUser below, which reads it for its own query.
    self->m_currentRole = role;
    self->m_rolePrivilegesModel->setFilter(roleFilter(self->m_database, role));
    self->m_rolePrivilegesModel->select();

    QSqlQuery query(self->m_database);
    // DISTINCT lists a user once even if the role is held in several teams.
    query.prepare(QStringLiteral("SELECT DISTINCT username FROM v_user_roles WHERE role = ?"));
    query.addBindValue(role);
    query.exec();
    // Only the result is replaced; the model object stays the same, so views attached to it follow
    // the change.
    self->m_roleUsersModel->setQuery(query);

    // The old user's teams belong to the previous role and must not stay on show.
    setUser(NO_SUCH_USER);
}

// Lists the teams in which the user holds the current role, so setRole has to come first for a
// useful result.
void SecurityManager::setUser(const QString& user)
{
    const auto self = instance();
    self->m_currentUser = user;

    QSqlQuery query(self->m_database);
    query.prepare(
        QStringLiteral("SELECT DISTINCT team FROM v_user_roles WHERE role = ? AND username = ?"));
    // Values are bound by position: the role for the first question mark, the user for the second.
    query.addBindValue(self->m_currentRole);
    query.addBindValue(user);
    query.exec();
    self->m_userTeamsModel->setQuery(query);
}

// hasPrivilege compares positions in this list, so the descending order is part of its meaning. An
// empty table leaves only exact matches there.
QStringList SecurityManager::privilegeLevels()
{
    QSqlQuery query = instance()->runStatement(
        QStringLiteral("SELECT name FROM privilege_levels ORDER BY power DESC"), {});
    QStringList levels;
    while (query.next())
        levels << query.value(0).toString();
    return levels;
}

QMap<QString, std::shared_ptr<security::Privilege>>
SecurityManager::userPrivileges(const QString& privilege, const QString& user)
{
    // readPrivileges takes the columns by position, so their order here and there must change
    // together. The user name ignores case, the privilege name does not.
    QSqlQuery query = instance()->runStatement(
        QStringLiteral("SELECT username, team, role, trackable, privilege, privilege_level "
                       "FROM v_all_privileges "
                       "WHERE lower(username) = lower(?) AND privilege = ?"),
        {user, privilege});
    return readPrivileges(query);
}

QMap<QString, std::shared_ptr<security::Privilege>>
SecurityManager::readPrivileges(QSqlQuery& query)
{
    QMap<QString, std::shared_ptr<security::Privilege>> byLevel;
    while (query.next()) {
        const QString userName = query.value(0).toString();
        const QString team = query.value(1).toString();
        const QString role = query.value(2).toString();
        const QString trackable = query.value(3).toString();
        const QString privilege = query.value(4).toString();
        const QString level = query.value(5).toString();
        // insert() replaces an earlier entry with the same key. If two teams give the same level,
        // only the row read last remains, so the map tells which levels are held, not every grant.
        byLevel.insert(level, std::make_shared<security::Privilege>(trackable, privilege, level,
                                                                    userName, team, role));
    }
    return byLevel;
}

// To be called after prepare or exec; a query without an error has an invalid lastError().
void SecurityManager::checkQuery(const QSqlQuery& query, const QString& statement)
{
    exception::assertCondition(!query.lastError().isValid(), QStringLiteral(__FILE__), __LINE__,
                               securityDatabaseErrorText(query.lastError().text(), statement));
}

QSqlQuery SecurityManager::runStatement(const QString& statement, const QVariantList& values)
{
    QSqlQuery query(m_database);
    // After a failed prepare, exec is skipped so that the prepare error is the one checkQuery
    // reports.
    if (query.prepare(statement)) {
        for (const QVariant& value : values)
            query.addBindValue(value);
        query.exec();
    }
    checkQuery(query, statement);
    // The result stands before its first row, so callers need next() before reading a value.
    return query;
}

// Prints nothing if the request fails or no entry has the name; if several entries have it, each
// one's mask is printed.
void SecurityManager::printAccess(const QString& name)
{
    VnAccessList accessList;
    if (!requestAccessList(accessList))
        return;
    const VnString wanted(name);
    for (const VnAccess* entry : accessList) {
        if (entry->name() == wanted)
            printAccessFlags(entry->access());
    }
}

void SecurityManager::printAccessFlags(int mask)
{
    // Unsigned, so that bit 31 is tested as an ordinary bit and not as a sign.
    const quint32 bits = static_cast<quint32>(mask);
    const auto isSet = [bits](int bit) {
        return (bits & (1u << bit)) != 0;
    };

    // The signed value in decimal, so a mask with bit 31 set prints as negative. A mask of 17
    // prints "17", then the names of bits 0 and 4, VN_SECURITY_SUBMIT_JOB and VN_SECURITY_KILL,
    // before the composites.
    qDebug().noquote() << QString::number(mask);
    for (const AccessBitName& entry : JOB_ACCESS_BITS) {
        if (isSet(entry.bit))
            qDebug().noquote() << entry.name;
    }
    if (bits & VN_SECURITY_ALL)
        qDebug().noquote() << "VN_SECURITY_ALL";
    for (const AccessBitName& entry : ADMIN_ACCESS_BITS) {
        if (isSet(entry.bit))
            qDebug().noquote() << entry.name;
    }
    if (bits & VN_SECURITY_DEFAULT)
        qDebug().noquote() << "VN_SECURITY_DEFAULT";
    if (bits & VN_SECURITY_UNDEFINED)
        qDebug().noquote() << "VN_SECURITY_UNDEFINED";
    if (bits != 0)
        qDebug().noquote() << "VN_SECURITY_FULL_ACCESS";
}

bool SecurityManager::requestAccessList(VnAccessList& accessList)
{
    return vn_request_access_list(accessList);
}
