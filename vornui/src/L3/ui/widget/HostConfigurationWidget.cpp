/*
 * Fetches a worker's configuration off the GUI thread and lists it in a two-column table.
 * setHost() gives each request a number and starts a pool task; fetchConfiguration() stores the
 * answer if that number is still current, then asks the GUI thread to emit updateRequired, whose
 * queued slot fills the table. The mutex in Shared guards the map, the request numbers and the
 * pending count, and the tasks hold Shared by shared pointer so that it outlives the widget if
 * need be.
 */
#include "ui/widget/HostConfigurationWidget.h"

#include "supervisor/record/VornWorker.h"
#include "ui/util/FarmTask.h"
#include "util/StringConversion.h"

#include "VnConfig.h"
#include "VnRequests.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QPointer>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui::widget {

const QString HostConfigurationWidget::COULD_NOT_CONNECT =
    QStringLiteral("Could not connect to worker.");
const QString HostConfigurationWidget::CONNECTING = QStringLiteral("Connecting to worker...");

struct HostConfigurationWidget::Shared
{
    QMutex mutex;
    QMap<QString, QString> configuration;
    // The request whose answer the table waits for; 0 for none.
    quint64 current = 0;
    // Last number given out. It is incremented before use, so the first request is 1 and 0 stays
    // free to mean none.
    quint64 issued = 0;
    int pending = 0;
    // Read on the GUI thread only.
    QPointer<HostConfigurationWidget> widget;
};

HostConfigurationWidget::HostConfigurationWidget(QWidget* parent)
    : QWidget(parent)
    , m_shared(std::make_shared<Shared>())
{
    m_shared->widget = this;
    setObjectName(QStringLiteral("HostConfigurationWidget"));
    setWindowTitle(QStringLiteral("Form"));
    resize(669, 595);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("hostConfigurationTable"));
    m_table->setColumnCount(2);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setTabKeyNavigation(false);
    m_table->setSelectionMode(QAbstractItemView::ContiguousSelection);
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(true);
    m_table->horizontalHeader()->setVisible(false);
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setDefaultSectionSize(150);
    m_table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_table);
    m_setter.setTable(m_table);
    m_table->setColumnCount(2);
    // Queued, so the table is filled from the event loop and not inside the emit.
    connect(this, &HostConfigurationWidget::updateRequired, this,
            &HostConfigurationWidget::updateTable, Qt::QueuedConnection);
}

// Clearing the current number makes any answer still on its way fail its comparison and be
// dropped.
HostConfigurationWidget::~HostConfigurationWidget()
{
    QMutexLocker locker(&m_shared->mutex);
    m_shared->current = 0;
}

// The comparison is exact and case-sensitive; any other state is treated as unreachable without a
// request.
bool HostConfigurationWidget::isReachableState(const QString& state)
{
    static const QStringList reachable = {QStringLiteral("active"), QStringLiteral("idle"),
                                          QStringLiteral("running"), QStringLiteral("locked")};
    return reachable.contains(state);
}

// Superseded requests count too, until their tasks have come back.
int HostConfigurationWidget::pendingRequests() const
{
    QMutexLocker locker(&m_shared->mutex);
    return m_shared->pending;
}

// Clears the table, then takes one of three ways: no worker leaves it empty, an unreachable one
// gets the failure text at once, and a reachable one starts a request. Choosing the same worker
// again sends a new request.
void HostConfigurationWidget::setHost(const std::shared_ptr<type::VornWorker>& worker)
{
    quint64 request = 0;
    {
        // Clearing the old answer and changing the number under one lock keeps a finishing task
        // from storing its answer in between.
        QMutexLocker locker(&m_shared->mutex);
        m_shared->configuration.clear();
        m_shared->current = 0;
        if (worker && isReachableState(worker->state)) {
            request = ++m_shared->issued;
            m_shared->current = request;
            ++m_shared->pending;
        }
    }
    m_table->clearContents();
    m_table->setRowCount(0);
    if (!worker)
        return;
    if (!request) {
        m_table->setRowCount(1);
        m_setter.setItem(0, COULD_NOT_CONNECT, QString(), false);
        m_table->resizeColumnToContents(0);
        m_table->resizeRowsToContents();
        return;
    }
    m_setter.setItem(0, CONNECTING, QString(), false);
    m_table->resizeColumnToContents(0);
    // The task captures the shared state and a copy of the name, not the widget, which may be gone
    // before the answer arrives.
    const std::shared_ptr<Shared> shared = m_shared;
    const QString name = worker->name;
    ui::util::runFarmTask([shared, request, name] { fetchConfiguration(shared, request, name); });
}

void HostConfigurationWidget::fetchConfiguration(const std::shared_ptr<Shared>& shared,
                                                 quint64 request, const QString& worker)
{
    // This request's own time-out: the process-wide one belongs to every other thread.
    vn_set_thread_client_timeout(kRequestTimeoutMs);
    VnConfig config;
    // The request runs without the mutex, so a slow worker does not block setHost() on the GUI
    // thread.
    const bool answered = vn_request_worker_config(::util::toVnString(worker), config);
    // The setting belongs to the thread, which goes on to other tasks, so it is put back.
    vn_set_thread_client_timeout(0);

    QMap<QString, QString> configuration;
    if (answered) {
        const VnStringList names = config.optionList();
        for (int i = 0; i < names.count(); ++i) {
            configuration.insert(::util::fromVnString(*names.at(i)),
                                 ::util::fromVnString(config.option(*names.at(i))));
        }
    } else {
        // A failure is stored as a one-entry map, so updateTable() shows it like any answer.
        configuration.insert(COULD_NOT_CONNECT, QString());
    }
    bool current = false;
    {
        // Counting down, comparing and storing share one lock, so setHost() cannot switch workers
        // between the check and the write.
        QMutexLocker locker(&shared->mutex);
        --shared->pending;
        current = shared->current == request;
        if (current)
            shared->configuration = configuration;
    }
    if (!current)
        return; // another worker was chosen meanwhile
    ui::util::onGuiThread([shared, request] {
        HostConfigurationWidget* widget = shared->widget;
        if (!widget)
            return;
        {
            // The choice may have changed while this call waited for the GUI thread, so the number
            // is checked again.
            QMutexLocker locker(&shared->mutex);
            if (shared->current != request)
                return;
        }
        emit widget->updateRequired();
    });
}

void HostConfigurationWidget::updateTable()
{
    QMap<QString, QString> configuration;
    {
        QMutexLocker locker(&m_shared->mutex);
        // A queued update can arrive after setHost() ended without a request; it must not
        // overwrite the failure text or the emptied table.
        if (m_shared->current == 0)
            return;
        configuration = m_shared->configuration;
    }
    m_table->clearContents();
    m_table->setRowCount(configuration.size());
    int row = 0;
    // QMap iterates in key order, so rows are sorted by option name.
    for (auto it = configuration.constBegin(); it != configuration.constEnd(); ++it, ++row)
        m_setter.setItem(row, it.key(), it.value(), false);
    m_table->resizeRowsToContents();
    // Trims each fitted row by 10 pixels, never below 0: a height of 30 becomes 20.
    for (int r = 0; r < configuration.size(); ++r)
        m_table->setRowHeight(r, qMax(0, m_table->rowHeight(r) - 10));
    m_table->resizeColumnToContents(0);
}

} // namespace ui::widget
