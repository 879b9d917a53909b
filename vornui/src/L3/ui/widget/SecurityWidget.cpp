/*
 * Builds a two-pane view of roles, privileges, users and teams and feeds it from models that
 * SecurityManager supplies. The constructor lays out the widgets first and attaches models only if
 * security is enabled; otherwise the lists stay without a model. After that, control runs from the
 * views to the manager: a change of the role combo passes the role name to setRole(), and a new
 * current row in the membership user list passes the user name to setUser(). The widget holds a
 * share of each model, and m_rolesModel also tells the slots whether the setup was completed.
 */
#include "ui/widget/SecurityWidget.h"

#include "config/InternalConfigManager.h"
#include "lib/SecurityManager.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QListView>
#include <QSplitter>
#include <QSqlQueryModel>
#include <QSqlTableModel>
#include <QVBoxLayout>

namespace ui::widget {

namespace {

// The box belongs to its parent, so callers need not delete it. The object name is what
// findChild() and style sheets can address it by.
QGroupBox* group(const QString& name, const QString& title, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(name);
    return box;
}

} // namespace

// Installs a layout on the box, and a Qt widget takes only one, so call this once for a given box.
// Editing is switched off because table models such as QSqlTableModel accept edits by default, and
// a double click would otherwise open an editor.
QListView* SecurityWidget::listIn(QGroupBox* box, const QString& name)
{
    auto* list = new QListView(box);
    list->setObjectName(name);
    list->setFrameShape(QFrame::NoFrame);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(list);
    return list;
}

SecurityWidget::SecurityWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SecurityWidget"));
    setWindowTitle(QStringLiteral("Form"));
    resize(1087, 813);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* mainWidget = group(QStringLiteral("mainWidget"), QString(), this);
    mainWidget->setFlat(true);
    outer->addWidget(mainWidget);
    auto* mainLayout = new QVBoxLayout(mainWidget);
    auto* splitter = new QSplitter(Qt::Horizontal, mainWidget);
    splitter->setObjectName(QStringLiteral("splitter"));
    mainLayout->addWidget(splitter);

    auto* rolesGroup = group(QStringLiteral("rolesGroup"), QStringLiteral("Roles"), splitter);
    rolesGroup->setFlat(true);
    auto* grid = new QGridLayout(rolesGroup);
    m_roleCombo = new QComboBox(rolesGroup);
    m_roleCombo->setObjectName(QStringLiteral("roleCombo"));
    grid->addWidget(m_roleCombo, 0, 0);
    auto* assigned = group(QStringLiteral("assignedPrivilegesGroup"),
                           QStringLiteral("Assigned Privileges"), rolesGroup);
    m_assignedPrivilegesList = listIn(assigned, QStringLiteral("assignedPrivilegesList"));
    grid->addWidget(assigned, 1, 0);
    // Goes to row 1, column 1, beside the assigned privileges; the combo sits alone above them in
    // row 0.
    auto* membership =
        group(QStringLiteral("membershipGroup"), QStringLiteral("Membership"), rolesGroup);
    {
        auto* row = new QHBoxLayout(membership);
        row->setContentsMargins(4, 4, 4, 4);
        m_membershipUserList = new QListView(membership);
        m_membershipUserList->setObjectName(QStringLiteral("membershipUserList"));
        m_membershipTeamList = new QListView(membership);
        m_membershipTeamList->setObjectName(QStringLiteral("membershipTeamList"));
        // Two lists share this box, so listIn(), which gives a box a layout for a single list,
        // does not fit and the settings are repeated here.
        for (QListView* list : {m_membershipUserList, m_membershipTeamList}) {
            list->setFrameShape(QFrame::NoFrame);
            list->setEditTriggers(QAbstractItemView::NoEditTriggers);
            list->setSelectionMode(QAbstractItemView::ExtendedSelection);
            list->setSelectionBehavior(QAbstractItemView::SelectRows);
            row->addWidget(list);
        }
    }
    grid->addWidget(membership, 1, 1);
    // Added before the available items, which makes the roles the left pane.
    splitter->addWidget(rolesGroup);

    auto* available = new QWidget(splitter);
    auto* availableItemsLayout = new QVBoxLayout(available);
    availableItemsLayout->setObjectName(QStringLiteral("availableItemsLayout"));
    availableItemsLayout->setContentsMargins(0, 0, 0, 0);
    auto* privileges =
        group(QStringLiteral("privilegesGroup"), QStringLiteral("Privileges"), available);
    m_privilegesList = listIn(privileges, QStringLiteral("privilegesList"));
    auto* users = group(QStringLiteral("usersGroup"), QStringLiteral("Users"), available);
    m_usersList = listIn(users, QStringLiteral("usersList"));
    auto* teams = group(QStringLiteral("teamsGroup"), QStringLiteral("Teams"), available);
    m_teamsList = listIn(teams, QStringLiteral("teamsList"));
    for (QGroupBox* box : {privileges, users, teams})
        availableItemsLayout->addWidget(box);
    splitter->addWidget(available);

    // Leaving here keeps the model pointers null and the signals unconnected; the layout above is
    // complete either way.
    if (!config::InternalConfigManager::isSecurityEnabled())
        return;

    // Qt views do not take ownership of a model, so these members keep the models alive while the
    // lists show them.
    m_rolesModel = SecurityManager::rolesModel();
    m_rolePrivilegesModel = SecurityManager::rolePrivilegesModel();
    m_roleUsersModel = SecurityManager::roleUsersModel();
    m_userTeamsModel = SecurityManager::userTeamsModel();
    m_privilegesModel = SecurityManager::privilegesModel();
    m_usersModel = SecurityManager::usersModel();
    m_teamsModel = SecurityManager::teamsModel();

    // Setting the model can already change the combo's current text. The signal is connected
    // further down, so roleSelected() does not run while the other lists are still without models.
    m_roleCombo->setModel(m_rolesModel.get());
    m_roleCombo->setModelColumn(1);
    m_assignedPrivilegesList->setModel(m_rolePrivilegesModel.get());
    m_assignedPrivilegesList->setModelColumn(1);
    m_membershipUserList->setModel(m_roleUsersModel.get());
    m_membershipUserList->setModelColumn(0);
    m_membershipTeamList->setModel(m_userTeamsModel.get());
    m_membershipTeamList->setModelColumn(0);
    m_privilegesList->setModel(m_privilegesModel.get());
    // Model columns count from zero, so 2 shows the third column of the privileges, whereas 1
    // shows the second in the lists beside it.
    m_privilegesList->setModelColumn(2);
    m_usersList->setModel(m_usersModel.get());
    m_usersList->setModelColumn(1);
    m_teamsList->setModel(m_teamsModel.get());
    m_teamsList->setModelColumn(1);

    connect(m_roleCombo, &QComboBox::currentTextChanged, this, &SecurityWidget::roleSelected);
    // setModel() gives a view a new selection model, so this connection has to come after it; one
    // made earlier would miss the user's selection.
    connect(m_membershipUserList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &SecurityWidget::userSelected);
    // The combo's initial entry was set before the connection existed, so its role is passed on by
    // hand. Without any roles the text is empty.
    SecurityManager::setRole(m_roleCombo->currentText());
}

// The model shares are released before the base class deletes the child views; Qt views let go of
// a model that is destroyed while they show it.
SecurityWidget::~SecurityWidget() = default;

// Without privileges there is no store to select in.
void SecurityWidget::roleSelected(const QString& role)
{
    if (!m_rolesModel)
        return;
    SecurityManager::setRole(role);
}

// Reads the display text of the new current row. If no row is current, the index is invalid, its
// data converts to an empty string, and setUser() receives that.
void SecurityWidget::userSelected(const QModelIndex& current, const QModelIndex&)
{
    if (!m_rolesModel)
        return;
    SecurityManager::setUser(current.data().toString());
}

} // namespace ui::widget
