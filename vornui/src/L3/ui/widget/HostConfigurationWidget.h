#pragma once

#include "ui/widget/TableWidget.h"

#include <QMap>
#include <QMutex>
#include <QWidget>

#include <memory>

class QTableWidget;

namespace type {
class VornWorker;
}

namespace ui::widget {

// One worker's configuration as a name/value table, asked of the worker itself on the pool with
// a short time-out of that request alone, so an unreachable worker holds nothing for long. Only
// the answer for the worker shown last is written: a late answer for an earlier one is dropped.
class HostConfigurationWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRequestTimeoutMs = 1000;
    static const QString COULD_NOT_CONNECT;
    static const QString CONNECTING;

    explicit HostConfigurationWidget(QWidget* parent = nullptr);
    ~HostConfigurationWidget() override;

    void setHost(const std::shared_ptr<type::VornWorker>& worker);
    QTableWidget* table() const { return m_table; }
    // Requests sent whose answer has not been taken yet.
    int pendingRequests() const;

    // The worker answers requests in these states (the list shows an active worker as idle,
    // running or locked).
    static bool isReachableState(const QString& state);

signals:
    void updateRequired();

public slots:
    void updateTable();

private:
    struct Shared;
    static void fetchConfiguration(const std::shared_ptr<Shared>& shared, quint64 request,
                                   const QString& worker);

    QTableWidget* m_table = nullptr;
    TableItemSetter m_setter;
    // The kept configuration and the number of the request it is for, shared with the pool
    // tasks (which may outlive the widget).
    std::shared_ptr<Shared> m_shared;
};

} // namespace ui::widget
