#pragma once

#include <QModelIndexList>
#include <QWidget>

class QToolButton;
class QTreeView;

namespace model {
class CustomFieldFilterProxyModel;
}

namespace ui::widget {

// The instances running on the farm right now, from the program's running-instance model,
// sorted by number in column 0, with a refresh button.
class RunningInstancesWidget : public QWidget
{
    Q_OBJECT

public:
    explicit RunningInstancesWidget(QWidget* parent = nullptr);
    ~RunningInstancesWidget() override;

    QTreeView* treeView() const { return m_tree; }
    model::CustomFieldFilterProxyModel* model() const { return m_proxy; }
    QToolButton* refreshButton() const { return m_refreshButton; }
    // Selected rows as column-0 indexes of the proxy.
    QModelIndexList selectedRows() const;

public slots:
    void updateInstances();

protected:
    void changeEvent(QEvent* event) override;

private:
    static constexpr int kRefreshButtonSize = 24;
    void tintRefreshButton();
    void fitColumns();

    QToolButton* m_refreshButton;
    QTreeView* m_tree;
    model::CustomFieldFilterProxyModel* m_proxy;
};

} // namespace ui::widget
