/*
 * Shows the program's shared running-instance model in a flat, sortable tree under a refresh
 * button. Rows pass from that model through a filter proxy, owned by this widget, to the view, so
 * indexes taken from the view belong to the proxy. A press of the button asks the shared model to
 * refresh, and a reset of the proxy fits the columns to the new contents.
 */
#include "ui/widget/RunningInstancesWidget.h"

#include "image/IconTint.h"
#include "model/CustomFieldFilterProxyModel.h"
#include "model/DataModelManager.h"
#include "model/RunningInstanceModel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace ui::widget {

RunningInstancesWidget::RunningInstancesWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("RunningInstancesWidget"));
    setWindowTitle(QStringLiteral("Running Instances"));
    resize(920, 324);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(2);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    m_refreshButton = new QToolButton(this);
    m_refreshButton->setObjectName(QStringLiteral("refreshButton"));
    m_refreshButton->setToolTip(QStringLiteral("Refresh"));
    m_refreshButton->setAutoRaise(true);
    tintRefreshButton();
    row->addWidget(m_refreshButton);
    row->addStretch(1);
    layout->addLayout(row);
    m_tree = new QTreeView(this);
    m_tree->setObjectName(QStringLiteral("runningInstancesTree"));
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tree->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // Lets the view measure one row instead of each of them, which holds only while rows are
    // equally high.
    m_tree->setUniformRowHeights(true);
    // With the next two settings, the tree looks and behaves like a plain list.
    m_tree->setItemsExpandable(false);
    m_tree->setExpandsOnDoubleClick(false);
    m_tree->setRootIsDecorated(false);
    m_tree->setSortingEnabled(true);
    m_tree->setAllColumnsShowFocus(true);
    m_tree->header()->setVisible(true);
    layout->addWidget(m_tree, 1);

    m_proxy = new model::CustomFieldFilterProxyModel({0, 1, 2, 3}, this);
    m_proxy->setSourceModel(model::DataModelManager::runningInstanceModel().get());
    // Compared as text, 10 would come before 9.
    m_proxy->addNumericColumn(0);
    m_tree->sortByColumn(0, Qt::AscendingOrder);
    m_tree->setModel(m_proxy);
    // Needs the model in place, since the loop runs over the proxy's columns.
    fitColumns();

    // New rows come from the pool, whoever asked for them.
    connect(m_proxy, &QAbstractItemModel::modelReset, this, &RunningInstancesWidget::fitColumns);
    connect(m_refreshButton, &QToolButton::released, this,
            &RunningInstancesWidget::updateInstances);
}

RunningInstancesWidget::~RunningInstancesWidget() = default;

// The refresh icon in the theme's text colour, as the list docks draw theirs.
void RunningInstancesWidget::tintRefreshButton()
{
    const QColor colour = palette().color(QPalette::WindowText);
    image::setSquareButtonIcon(m_refreshButton, QStringLiteral("jobList/jobListRefresh_64x64.png"),
                               colour, kRefreshButtonSize);
}

void RunningInstancesWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The icon is tinted when it is made and does not follow the theme by itself, so it is made
    // again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        tintRefreshButton();
}

QModelIndexList RunningInstancesWidget::selectedRows() const
{
    // A view has no selection model until it is given a model; the answer is then an empty list.
    return m_tree->selectionModel() ? m_tree->selectionModel()->selectedRows(0) : QModelIndexList();
}

void RunningInstancesWidget::fitColumns()
{
    for (int column = 0; column < m_proxy->columnCount(); ++column)
        m_tree->resizeColumnToContents(column);
}

void RunningInstancesWidget::updateInstances()
{
    model::DataModelManager::runningInstanceModel()->refresh();
    // Fits the rows present at this moment; rows that come with a later reset are fitted by the
    // connection made in the constructor.
    fitColumns();
}

} // namespace ui::widget
