#pragma once

#include <QWidget>

#include <memory>

class QComboBox;
class QGroupBox;
class QListView;
class QModelIndex;
class QSqlQueryModel;
class QSqlTableModel;

namespace ui::widget {

// A read-only browser of the privilege store: roles with their privileges and members, and the
// full lists of privileges, users and teams. Empty while privileges are switched off.
class SecurityWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SecurityWidget(QWidget* parent = nullptr);
    ~SecurityWidget() override;

    QComboBox* roleCombo() const { return m_roleCombo; }

public slots:
    void roleSelected(const QString& role);
    void userSelected(const QModelIndex& current, const QModelIndex& previous);

private:
    QListView* listIn(QGroupBox* group, const QString& name);

    QComboBox* m_roleCombo = nullptr;
    QListView* m_assignedPrivilegesList = nullptr;
    QListView* m_membershipUserList = nullptr;
    QListView* m_membershipTeamList = nullptr;
    QListView* m_privilegesList = nullptr;
    QListView* m_usersList = nullptr;
    QListView* m_teamsList = nullptr;

    std::shared_ptr<QSqlTableModel> m_rolesModel;
    std::shared_ptr<QSqlTableModel> m_rolePrivilegesModel;
    std::shared_ptr<QSqlQueryModel> m_roleUsersModel;
    std::shared_ptr<QSqlQueryModel> m_userTeamsModel;
    std::shared_ptr<QSqlTableModel> m_privilegesModel;
    std::shared_ptr<QSqlTableModel> m_usersModel;
    std::shared_ptr<QSqlTableModel> m_teamsModel;
};

} // namespace ui::widget
