// The job and worker list docks of the main window: their set-up, row colours and ETA and
// Average cells, the custom docks, and the supervisor proxy's feed that keeps every list live.
#include "ui/window/ListDocks.h"

#include "config/InternalConfigManager.h"
#include "listdata/ListQuery.h"
#include "listdata/ListSource.h"
#include "model/TimeReadings.h"
#include "model/VornItem.h"
#include "model/VornItemCustomTreeProxyModel.h"
#include "model/VornItemModel.h"
#include "supervisor/proxy/VornSupervisorProxyClient.h"
#include "supervisor/record/ListTable.h"
#include "supervisor/record/VornJob.h"
#include "ui/ThemeManager.h"
#include "ui/widget/CustomModelViewDock.h"

#include <QDebug>
#include <QInputDialog>
#include <QMainWindow>
#include <QMenu>
#include <QUrl>

namespace ui::window {

namespace {

const QString kJobDockTitle = QStringLiteral("Jobs (%1)");
const QString kWorkerDockTitle = QStringLiteral("Workers (%1)");

// The job behind a list row (its column 0 item), or null.
type::VornJob* jobOfRow(const std::shared_ptr<model::VornItemCustomTreeProxyModel>& model,
                        const QModelIndex& index)
{
    if (!model || !index.isValid())
        return nullptr;
    const auto item = model->itemFromIndex(index.sibling(index.row(), 0));
    if (!item || !item->element())
        return nullptr;
    return item->element()->asJob();
}

QVariant colourOf(const std::shared_ptr<type::VornItem>& item, int column,
                  const QMap<QString, QColor>& colours)
{
    // A state the theme leaves transparent, or does not name, gets no background at all (an
    // invalid colour would paint black).
    if (!item)
        return QVariant();
    const QColor colour = colours.value(item->data(column).toString(), QColor());
    return colour.isValid() && colour.alpha() != 0 ? QVariant::fromValue(colour) : QVariant();
}

// The feed's ports are fixed on a real supervisor host; a farm on other ports (a second farm on
// one machine, the tests' farms on free ports) names them in the environment.
quint16 portFromEnvironment(const char* name, quint16 fallback)
{
    bool ok = false;
    const uint port = qEnvironmentVariable(name).toUInt(&ok);
    return ok && port > 0 && port <= 65535 ? quint16(port) : fallback;
}

quint16 g_feedPort =
    portFromEnvironment("VORN_PROXY_PORT", proxy::VornSupervisorProxyClient::kWebSocketPort);
quint16 g_recoveryPort = portFromEnvironment("VORN_PROXY_RECOVERY_PORT",
                                             proxy::VornSupervisorProxyClient::kRecoveryPort);

} // namespace

QVariant ListDocks::jobStatusColor(const std::shared_ptr<type::VornItem>& item)
{
    return colourOf(item, type::list::kJobStatusColumn,
                    ThemeManager::instance()->jobStatusColors());
}

QVariant ListDocks::workerStateColor(const std::shared_ptr<type::VornItem>& item)
{
    return colourOf(item, type::list::kWorkerStatusColumn,
                    ThemeManager::instance()->workerStatusColors());
}

void ListDocks::updateEtaCell(const std::shared_ptr<model::VornItemCustomTreeProxyModel>& model,
                              const QModelIndex& index)
{
    type::VornJob* job = jobOfRow(model, index);
    if (!job)
        return;
    job->eta = type::list::etaOf(*job);
    model->setData(index, model::etaText(job->eta), Qt::EditRole);
}

void ListDocks::updateAverageCell(const std::shared_ptr<model::VornItemCustomTreeProxyModel>& model,
                                  const QModelIndex& index)
{
    const type::VornJob* job = jobOfRow(model, index);
    if (!job)
        return;
    model->setData(index,
                   job->averageTime > 0 ? model::spanText(qint64(job->averageTime))
                                        : type::list::kUnsetText,
                   Qt::EditRole);
}

void ListDocks::updateJobTimeCells(
    const std::shared_ptr<model::VornItemCustomTreeProxyModel>& model, const type::VornJob& job)
{
    if (!model)
        return;
    for (const QModelIndex& row : model->indexesOfId(job.numericId)) {
        // A refresh may have given the row a newer record than the one the average was
        // worked out on.
        if (type::VornJob* shown = jobOfRow(model, row))
            shown->averageTime = job.averageTime;
        updateEtaCell(model, row.siblingAtColumn(type::list::kJobEtaColumn));
        updateAverageCell(model, row.siblingAtColumn(type::list::kJobAverageColumn));
    }
}

ListDocks::ListDocks(QMainWindow* window, QMenu* panelsMenu)
    : QObject(window)
    , m_window(window)
    , m_panelsMenu(panelsMenu)
{
}

ListDocks::~ListDocks() = default;

void ListDocks::padDockTitle(QDockWidget* dock)
{
    dock->setWindowTitle(QStringLiteral("  %1   ").arg(dock->windowTitle()));
}

void ListDocks::setupJobListDock(Dock* dock, const QString& name)
{
    dock->setup(name, type::list::kJobKindName, type::list::jobTitles(),
                listdata::ListSource::jobs()->fetchFunction(), &ListDocks::jobStatusColor);
    dock->setStatusButtons(type::list::kJobStatusColumn,
                           {QStringLiteral("pending"), QStringLiteral("running"),
                            QStringLiteral("failed"), QStringLiteral("killed"),
                            QStringLiteral("blocked"), QStringLiteral("complete")});
    dock->setColumnCallbacks({{type::list::kJobEtaColumn, &ListDocks::updateEtaCell},
                              {type::list::kJobAverageColumn, &ListDocks::updateAverageCell}});
    wire(dock, true);
}

void ListDocks::setupWorkerListDock(Dock* dock, const QString& name)
{
    dock->setup(name, type::list::kWorkerKindName, type::list::workerTitles(),
                listdata::ListSource::workers()->fetchFunction(), &ListDocks::workerStateColor);
    dock->setStatusButtons(type::list::kWorkerStatusColumn,
                           {QStringLiteral("idle"), QStringLiteral("running"),
                            QStringLiteral("panic"), QStringLiteral("down"),
                            QStringLiteral("locked")});
    wire(dock, false);
}

void ListDocks::wire(Dock* dock, bool jobs)
{
    m_docks.removeAll(nullptr);
    m_docks.append(dock);
    connect(dock, &Dock::removeDockRequested, this, &ListDocks::removeCustomDock);
    if (m_wiring)
        m_wiring(dock, jobs);
    followFeed(m_proxyClient, dock, jobs);
}

ListDocks::Dock* ListDocks::addCustomDock(const QString& name, bool show, bool jobs)
{
    removeCustomDock(name); // a dock of the same name gives way
    auto* dock = new Dock(m_window);
    dock->setObjectName(name);
    if (jobs)
        setupJobListDock(dock, name);
    else
        setupWorkerListDock(dock, name);
    // Once as every list dock, once more as a custom one.
    padDockTitle(dock);
    padDockTitle(dock);
    if (show) {
        dock->setFloating(false);
        m_window->addDockWidget(jobs ? Qt::LeftDockWidgetArea : Qt::RightDockWidgetArea, dock);
        dock->show();
    }
    if (m_panelsMenu)
        m_panelsMenu->addAction(dock->toggleViewAction());
    dock->setRemovable(true);
    m_customDocks.insert(name, dock);
    return dock;
}

void ListDocks::promptCustomDock(bool jobs)
{
    const QString titleFormat = jobs ? kJobDockTitle : kWorkerDockTitle;
    const auto ask = [this](const QString& title, const QString& label) {
        if (m_namePrompt)
            return m_namePrompt(title, label);
        return QInputDialog::getText(m_window, title, label);
    };
    QString answer = ask(QStringLiteral("Dock name"), QStringLiteral("Enter dock name"));
    while (!answer.isEmpty() && m_customDocks.contains(titleFormat.arg(answer)))
        answer = ask(QStringLiteral("Unique dock name"),
                     QStringLiteral("Dock of that name already exists"));
    if (!answer.isEmpty())
        addCustomDock(titleFormat.arg(answer), true, jobs);
}

void ListDocks::removeCustomDock(const QString& title)
{
    const auto found = m_customDocks.find(title);
    if (found == m_customDocks.end())
        return;
    QPointer<Dock> dock = found.value();
    m_customDocks.erase(found);
    if (!dock)
        return;
    dock->close();
    // Deleting the dock stops its poll and ends every connection it has, the feed's included.
    dock->disconnect(m_window);
    disconnect(dock, nullptr, m_window, nullptr);
    disconnect(dock, nullptr, this, nullptr);
    m_window->removeDockWidget(dock);
    const QString trimmed = title.trimmed();
    if (m_panelsMenu) {
        for (QAction* action : m_panelsMenu->actions()) {
            if (action->text().trimmed() == trimmed)
                m_panelsMenu->removeAction(action);
        }
    }
    dock->deleteLater();
}

void ListDocks::setProxyPorts(quint16 feedPort, quint16 recoveryPort)
{
    g_feedPort = feedPort;
    g_recoveryPort = recoveryPort;
}

void ListDocks::startFeed()
{
    if (m_proxyClient)
        return;
    QString host = config::InternalConfigManager::supervisorAddress();
    if (host.isEmpty())
        host = QStringLiteral("127.0.0.1");
    QUrl url;
    url.setScheme(QStringLiteral("ws"));
    url.setHost(host);
    url.setPort(g_feedPort);
    m_proxyClient = new proxy::VornSupervisorProxyClient(url, m_window, g_recoveryPort);
    // Docks set up before the client existed (the main ones, custom ones already restored).
    m_docks.removeAll(nullptr);
    for (const auto& dock : qAsConst(m_docks))
        followFeed(m_proxyClient, dock, dock->kind() == type::list::kJobKindName);
}

proxy::VornSupervisorProxyClient* ListDocks::proxyClient() const
{
    return m_proxyClient;
}

void ListDocks::stopFeed()
{
    if (m_proxyClient)
        m_proxyClient->stop();
}

void ListDocks::followFeed(proxy::VornSupervisorProxyClient* client, Dock* dock, bool jobs)
{
    if (!client || !dock)
        return;
    // The application's source of the kind follows the client; the dock takes the source's
    // flushes, and goes with its connections.
    listdata::ListSource* source = listdata::ListSource::of(jobs);
    source->follow(client);
    dock->followSource(source);
}

} // namespace ui::window
