/*
 * Shows the configuration of the supervisor and of one worker beside the local logs, and controls
 * the two local services. Ticking the group box runs activate(), which refreshes everything.
 * Configurations are fetched through logging::runAsync(): the first function fills a shared fetch
 * struct without touching the panel, the second takes the result over and fills the table. The
 * supervisor fetch also brings the local configuration that decides the log paths, so it may show
 * the logs a second time. Service controls are set from the service's own state after an action,
 * with signals blocked where a change would start another.
 */
#include "ui/widget/AdministrationWidget.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "config/InternalConfigManager.h"
#include "logging/LogManager.h"
#include "logging/TimedTasks.h"
#include "plugin/PluginHost.h"
#include "plugin/PluginManager.h"
#include "ui/util/WaitCursorGuard.h"
#include "ui/widget/BookmarkText.h"
#include "util/PythonModules.h"
#include "util/StringConversion.h"

#include "VnConfig.h"
#include "VnField.h"
#include "VnFilter.h"
#include "VnHost.h"
#include "VnQuery.h"
#include "VnRequests.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMetaMethod>
#include <QMutex>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace ui::widget {

namespace {

const QString kSourceFile = QStringLiteral("AdministrationWidget.cpp");

// Statements for runPython(), which has imported vnUtils by the time they run.
const QString SUPERVISOR_AUTOSTART_ON =
    QStringLiteral("vnUtils.serviceAutostart('supervisor', True)");
const QString SUPERVISOR_AUTOSTART_OFF =
    QStringLiteral("vnUtils.serviceAutostart('supervisor', False)");
const QString WORKER_AUTOSTART_ON = QStringLiteral("vnUtils.serviceAutostart('worker', True)");
const QString WORKER_AUTOSTART_OFF = QStringLiteral("vnUtils.serviceAutostart('worker', False)");
// The worker can start by itself in two ways, as a service or as a startup item; runWorkerAs()
// switches between them.
const QString WORKER_STARTUP_ITEM_ON =
    QStringLiteral("vnUtils.startupItemAutostart('worker', True)");
const QString WORKER_STARTUP_ITEM_OFF =
    QStringLiteral("vnUtils.startupItemAutostart('worker', False)");

// Guards g_localHostName, which the supervisor fetch reads as well as the constructor.
QMutex g_hostNameMutex;
std::function<QString()> g_localHostName;

QString localHostName()
{
    QMutexLocker locker(&g_hostNameMutex);
    // Called with the mutex held, and QMutex is not recursive by default: the source must not call
    // localHostName() or setLocalHostNameSource() itself.
    if (g_localHostName)
        return g_localHostName();
    return ::util::fromVnString(VnConfig::localHostName());
}

QVariantMap configToMap(const VnConfig& config)
{
    // The map sorts by key, which gives the tables their row order. A configuration without
    // options gives an empty map and so a table without rows.
    QVariantMap map;
    const VnStringList names = config.optionList();
    for (int i = 0; i < names.count(); ++i) {
        const VnString& name = *names.at(i);
        map.insert(::util::fromVnString(name), ::util::fromVnString(config.option(name)));
    }
    return map;
}

QTableWidget* configTable(QWidget* parent, const QString& name)
{
    auto* table = new QTableWidget(parent);
    table->setObjectName(name);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(false);
    table->setWordWrap(false);
    // Tab then leaves the table instead of walking through its cells.
    table->setTabKeyNavigation(false);
    table->horizontalHeader()->setVisible(false);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setAlternatingRowColors(true);
    return table;
}

QLabel* plainLabel(const QString& name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    // Host names are put into some of these labels later and must not be read as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QFrame* sunkenLine(const QString& name, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A label over a widget, as one side of a splitter.
QWidget* titled(QLabel* label, QWidget* body, QWidget* parent)
{
    auto* side = new QWidget(parent);
    auto* layout = new QVBoxLayout(side);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // Adding to the layout makes `side` the parent of both widgets, whatever parent they were
    // built with. The stretch of 1 gives the body all spare height.
    layout->addWidget(label);
    layout->addWidget(body, 1);
    return side;
}

// Under a service's controls: a line, the host name label (never set), then the configuration
// table beside the log. Object names follow the service's name ("supervisorDetailsTable").
struct DetailsPane
{
    QFrame* line;
    QLabel* hostName;
    QSplitter* splitter;
    QLabel* detailsLabel;
    QTableWidget* table;
    QLabel* logLabel;
    BookmarkText* log;
};

DetailsPane addDetailsPane(QWidget* tab, QVBoxLayout* layout, const QString& service,
                           const QString& splitterName, const QString& logTitle)
{
    // Holds plain pointers only: the widgets belong to their Qt parents, so the struct may be
    // copied and dropped freely.
    DetailsPane pane;
    pane.line = sunkenLine(service + QStringLiteral("Line"), tab);
    layout->addWidget(pane.line);
    pane.hostName = plainLabel(service + QStringLiteral("HostName"), QString(), tab);
    pane.hostName->hide();
    layout->addWidget(pane.hostName);
    pane.splitter = new QSplitter(Qt::Horizontal, tab);
    pane.splitter->setObjectName(splitterName);
    pane.detailsLabel = plainLabel(service + QStringLiteral("DetailsLabel"),
                                   QStringLiteral("Configuration"), pane.splitter);
    pane.table = configTable(pane.splitter, service + QStringLiteral("DetailsTable"));
    pane.logLabel = plainLabel(service + QStringLiteral("LogLabel"), logTitle, pane.splitter);
    pane.log = new BookmarkText(pane.splitter);
    pane.log->setObjectName(service + QStringLiteral("LogBookmarkText"));
    pane.log->setMinimumWidth(200);
    // A splitter takes in any child built with it as parent. titled() moves the labels, the table
    // and the log out again into two sides, so index 0 is the configuration and index 1 the log.
    pane.splitter->addWidget(titled(pane.detailsLabel, pane.table, pane.splitter));
    pane.splitter->addWidget(titled(pane.logLabel, pane.log, pane.splitter));
    pane.splitter->setStretchFactor(0, 1);
    pane.splitter->setStretchFactor(1, 1);
    layout->addWidget(pane.splitter, 1);
    return pane;
}

} // namespace

// What a supervisor fetch is given and brings back.
struct AdministrationWidget::SupervisorFetch
{
    // Set before the fetch starts. When false nothing is requested, and the table is filled again
    // from the map the panel already has.
    bool due = false;
    // Set last, when the fields below are complete; while false, the panel keeps its earlier
    // values.
    bool localRead = false;
    // Shared so that the panel can keep the configuration after the fetch struct is gone.
    std::shared_ptr<VnConfig> localConfig;
    QString localHostName;
    QVariantMap configuration;
};

// Works like SupervisorFetch, but carries the worker's name and a number that puts answers in
// order.
struct AdministrationWidget::WorkerFetch
{
    bool due = false;
    // Taken from a rising counter, so an answer that arrives after a newer one can be recognised
    // and dropped.
    quint64 request = 0;
    QString name;
    // Stays empty for a worker that is unknown or not active.
    QVariantMap configuration;
};

AdministrationWidget::AdministrationWidget(QWidget* parent)
    : QWidget(parent)
    , m_supervisorService(QStringLiteral("supervisor"))
    , m_workerService(QStringLiteral("worker"))
    , m_clock([] { return QDateTime::currentDateTime(); })
{
    // Needed before the first updateWorkerConfig(), which uses it when no worker is selected. A
    // supervisor fetch may replace it later.
    m_localHostName = localHostName();
    buildForm();

    ui.localSupervisorServiceGroup->hide();
    ui.supervisorLine->hide();
    ui.localWorkerServiceGroup->hide();
    ui.workerLine->hide();

    // Ends unticked, which disables the widgets inside the group. This comes before toggled() is
    // connected to activate(), so building the panel starts no fetch.
    ui.administationGroup->setChecked(true);
    ui.administationGroup->setChecked(false);

    // A service that is not installed keeps its controls greyed out.
    ui.localSupervisorServiceGroup->setEnabled(m_supervisorService.isInstalled());
    ui.localWorkerServiceGroup->setEnabled(m_workerService.isInstalled());

    connect(ui.restartSupervisorServiceButton, &QPushButton::released, this,
            &AdministrationWidget::restartSupervisorService);
    connect(ui.restartWorkerServiceButton, &QPushButton::released, this,
            &AdministrationWidget::restartWorkerService);
    connect(ui.startStopSupervisorServiceButton, &QPushButton::released, this,
            &AdministrationWidget::startStopSupervisorService);
    connect(ui.startStopWorkerServiceButton, &QPushButton::released, this,
            &AdministrationWidget::startStopWorkerService);
    // buildForm() ticks both boot boxes. They are connected only now, so that first tick changes
    // no autostart setting.
    connect(ui.startSupervisorOnBootCheck, &QCheckBox::stateChanged, this,
            &AdministrationWidget::toggleSupervisorAutoStart);
    connect(ui.startWorkerOnBootCheck, &QCheckBox::stateChanged, this,
            &AdministrationWidget::toggleWorkerServiceAutoStart);
    connect(ui.supervisorLogBookmarkText, &BookmarkText::refreshLogs, this,
            &AdministrationWidget::updateSupervisorLog);
    connect(ui.workerLogBookmarkText, &BookmarkText::refreshLogs, this,
            &AdministrationWidget::updateWorkerLog);
    connect(ui.administationGroup, &QGroupBox::toggled, this, &AdministrationWidget::activate);
    // The two radios exclude each other, so a click toggles both and runWorkerAs() is called twice
    // with the same value: choosing Service gives true from this one, and !false, again true, from
    // the other.
    connect(ui.runWorkerAsServiceRadio, &QRadioButton::toggled, this,
            [this](bool checked) { runWorkerAs(checked); });
    connect(ui.runWorkerAsDesktopUserRadio, &QRadioButton::toggled, this,
            [this](bool checked) { runWorkerAs(!checked); });

    for (BookmarkText* log : {ui.supervisorLogBookmarkText, ui.workerLogBookmarkText}) {
        log->scrollToTop();
        // Matches ERROR in capitals only; "error" within a line does not count.
        log->addBookmarkRegex(QRegExp(QStringLiteral("ERROR"), Qt::CaseSensitive, QRegExp::RegExp));
    }
}

AdministrationWidget::~AdministrationWidget() = default;

// The clock must not be empty: isDue() and fillTable() call it without a test.
void AdministrationWidget::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
}

// Holds for every panel, as the source is shared. An empty function brings back the name VnConfig
// reports. A panel already built takes the new name over with its next successful supervisor
// fetch.
void AdministrationWidget::setLocalHostNameSource(std::function<QString()> source)
{
    QMutexLocker locker(&g_hostNameMutex);
    g_localHostName = std::move(source);
}

// Creates the widgets and stores them in `ui`, so it must run before any method that uses `ui`.
// Each widget gets a Qt parent, directly or when it is added to a layout, and is deleted with it.
void AdministrationWidget::buildForm()
{
    setObjectName(QStringLiteral("AdministrationWidget"));
    setWindowTitle(QStringLiteral("Form"));
    resize(783, 637);
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);

    ui.administationGroup = new QGroupBox(QStringLiteral("Administration"), this);
    ui.administationGroup->setObjectName(QStringLiteral("administationGroup"));
    ui.administationGroup->setCheckable(true);
    ui.administationGroup->setFlat(false);
    outer->addWidget(ui.administationGroup);
    auto* group = new QVBoxLayout(ui.administationGroup);
    group->setObjectName(QStringLiteral("verticalLayout_3"));
    group->setSpacing(6);
    // Below the group's title, which already holds its own space.
    group->setContentsMargins(0, 6, 0, 0);

    ui.hostnameLabel = plainLabel(QStringLiteral("hostnameLabel"), QString(), this);
    ui.hostnameLabel->hide(); // never set: it would only take a line
    group->addWidget(ui.hostnameLabel);
    // In a short dock the tabs scroll rather than spill over the panes below.
    auto* scroll = new QScrollArea(ui.administationGroup);
    scroll->setObjectName(QStringLiteral("administrationScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the tabs fill the scroll area; they scroll only when it is smaller than they can shrink
    // to.
    scroll->setWidgetResizable(true);
    ui.tabWidget = new QTabWidget(scroll);
    ui.tabWidget->setObjectName(QStringLiteral("tabWidget"));
    scroll->setWidget(ui.tabWidget);
    group->addWidget(scroll);

    // Adds an empty page to the tabs and returns it with its layout, for the caller to fill.
    const auto tab = [this](const QString& name, const QString& title) {
        auto* page = new QWidget(ui.tabWidget);
        page->setObjectName(name);
        auto* layout = new QVBoxLayout(page);
        layout->setSpacing(9);
        layout->setContentsMargins(9, 9, 9, 9);
        ui.tabWidget->addTab(page, title);
        return std::make_pair(page, layout);
    };

    // Supervisor tab.
    auto [supervisorTab, supervisorLayout] =
        tab(QStringLiteral("supervisorTab"), QStringLiteral("Supervisor"));
    ui.localSupervisorServiceGroup =
        new QGroupBox(QStringLiteral("Local Supervisor Service"), supervisorTab);
    ui.localSupervisorServiceGroup->setObjectName(QStringLiteral("localSupervisorServiceGroup"));
    {
        auto* row = new QHBoxLayout(ui.localSupervisorServiceGroup);
        // The text is also the button's state: the start/stop slot compares it with m_startText to
        // decide what to do. Any other text would count as "stop".
        ui.startStopSupervisorServiceButton = new QPushButton(m_stopText);
        ui.startStopSupervisorServiceButton->setObjectName(
            QStringLiteral("startStopSupervisorServiceButton"));
        ui.restartSupervisorServiceButton = new QPushButton(QStringLiteral("Restart"));
        ui.restartSupervisorServiceButton->setObjectName(
            QStringLiteral("restartSupervisorServiceButton"));
        ui.startSupervisorOnBootCheck = new QCheckBox(QStringLiteral("Start on machine boot"));
        ui.startSupervisorOnBootCheck->setObjectName(QStringLiteral("startSupervisorOnBootCheck"));
        ui.startSupervisorOnBootCheck->setChecked(true);
        row->addWidget(ui.startStopSupervisorServiceButton);
        row->addWidget(ui.restartSupervisorServiceButton);
        row->addStretch(1);
        row->addWidget(ui.startSupervisorOnBootCheck);
    }
    supervisorLayout->addWidget(ui.localSupervisorServiceGroup);
    const DetailsPane supervisor = addDetailsPane(
        supervisorTab, supervisorLayout, QStringLiteral("supervisor"), QStringLiteral("splitter"),
        QStringLiteral("Supervisor Log (Local Machine)"));
    ui.supervisorLine = supervisor.line;
    ui.supervisorHostName = supervisor.hostName;
    ui.splitter = supervisor.splitter;
    ui.supervisorDetailsLabel = supervisor.detailsLabel;
    ui.supervisorDetailsTable = supervisor.table;
    ui.supervisorLogLabel = supervisor.logLabel;
    ui.supervisorLogBookmarkText = supervisor.log;

    // Worker tab.
    auto [workerTab, workerLayout] = tab(QStringLiteral("workerTab"), QStringLiteral("Worker"));
    ui.localWorkerServiceGroup = new QGroupBox(QStringLiteral("Local Worker Process"), workerTab);
    ui.localWorkerServiceGroup->setObjectName(QStringLiteral("localWorkerServiceGroup"));
    ui.localWorkerServiceGroup->setCheckable(false);
    {
        auto* row = new QHBoxLayout(ui.localWorkerServiceGroup);
        ui.startStopWorkerServiceButton = new QPushButton(m_startText);
        ui.startStopWorkerServiceButton->setObjectName(
            QStringLiteral("startStopWorkerServiceButton"));
        ui.restartWorkerServiceButton = new QPushButton(QStringLiteral("Restart"));
        ui.restartWorkerServiceButton->setObjectName(QStringLiteral("restartWorkerServiceButton"));
        auto* runAs = new QLabel(QStringLiteral("Run worker as  "));
        ui.runWorkerAsDesktopUserRadio = new QRadioButton(QStringLiteral("Desktop User"));
        ui.runWorkerAsDesktopUserRadio->setObjectName(
            QStringLiteral("runWorkerAsDesktopUserRadio"));
        ui.runWorkerAsServiceRadio = new QRadioButton(QStringLiteral("Service"));
        ui.runWorkerAsServiceRadio->setObjectName(QStringLiteral("runWorkerAsServiceRadio"));
        ui.startWorkerOnBootCheck = new QCheckBox(QStringLiteral("Start on machine boot"));
        ui.startWorkerOnBootCheck->setObjectName(QStringLiteral("startWorkerOnBootCheck"));
        ui.startWorkerOnBootCheck->setChecked(true);
        row->addWidget(ui.startStopWorkerServiceButton);
        row->addWidget(ui.restartWorkerServiceButton);
        row->addWidget(runAs);
        // addWidget() gives both radios the group box as parent, and radio buttons with the same
        // parent exclude each other.
        row->addWidget(ui.runWorkerAsDesktopUserRadio);
        row->addWidget(ui.runWorkerAsServiceRadio);
        row->addStretch(1);
        row->addWidget(ui.startWorkerOnBootCheck);
    }
    workerLayout->addWidget(ui.localWorkerServiceGroup);
    const DetailsPane worker =
        addDetailsPane(workerTab, workerLayout, QStringLiteral("worker"),
                       QStringLiteral("splitter_2"), QStringLiteral("Worker Log (Local Machine)"));
    ui.workerLine = worker.line;
    ui.workerHostName = worker.hostName;
    ui.splitter_2 = worker.splitter;
    ui.workerDetailsLabel = worker.detailsLabel;
    ui.workerDetailsTable = worker.table;
    ui.workerLogLabel = worker.logLabel;
    ui.workerLogBookmarkText = worker.log;
}

void AdministrationWidget::activate(bool checked)
{
    // The first toggle connects the selection, whichever way it goes. The flag keeps it to one
    // connection; a second would update the worker twice for each selection.
    if (!m_activatedOnce) {
        m_activatedOnce = true;
        connectWorkerSelection();
    }
    if (!checked)
        return;
    ui::util::WaitCursorGuard wait;
    // Returns before the answer is there. The logs below may therefore still use the old or
    // default paths, and the fetch shows them again if the paths turn out different.
    updateSupervisorConfig();
    updateSupervisorServiceControls();
    updateWorkerServiceControls();
    updateSupervisorLog();
    // Fetches the worker's configuration as well, so there is no separate call for it here.
    updateWorkerLog();
}

// The window's workerSelectionChanged(), found by name: the panel knows the window only as the
// plugins' host.
void AdministrationWidget::connectWorkerSelection()
{
    plugin::PluginHost* host = plugin::PluginManager::mainWindow();
    QObject* window = host ? host->pluginWindow() : nullptr;
    if (!window)
        return;
    // Gives -1 when the window has no such signal; the panel then works on without following the
    // selection.
    const int index = window->metaObject()->indexOfSignal("workerSelectionChanged()");
    if (index < 0)
        return;
    auto* relay = new QTimer(this); // a zero-length single shot: runs after the signal
    relay->setSingleShot(true);
    // Starting a timer that is already running restarts it, so several signals in a row, before
    // the event loop gets its turn, end in one update.
    relay->setInterval(0);
    connect(relay, &QTimer::timeout, this, [this] {
        ui::util::WaitCursorGuard wait;
        updateWorkerConfig();
    });
    // Both ends are found at run time, so the compiler does not check the names. "start()" picks
    // the timer's slot without argument. The relay is the receiver and a child of the panel, so
    // the connection ends with the panel.
    QObject::connect(window, window->metaObject()->method(index), relay,
                     relay->metaObject()->method(relay->metaObject()->indexOfSlot("start()")));
}

void AdministrationWidget::runPython(const QString& text)
{
    // The module is made at the first command and kept, so vnUtils is imported once per panel.
    if (m_python.isNull()) {
        m_python = ::util::createPythonModule();
        m_python.exec(QStringLiteral("import vnUtils\n"));
    }
    m_python.exec(text); // results and errors are the farm tools' own
}

void AdministrationWidget::runWorkerAs(bool asService)
{
    // The old way is switched off before the new one is switched on, so that the worker is not set
    // to start both ways in between.
    if (asService) {
        runPython(WORKER_STARTUP_ITEM_OFF);
        runPython(WORKER_AUTOSTART_ON);
    } else {
        runPython(WORKER_AUTOSTART_OFF);
        runPython(WORKER_STARTUP_ITEM_ON);
    }
}

// A table never filled has an invalid time and is due. One filled exactly kRefreshSeconds ago is
// due as well; if the clock is set back, the difference turns negative and the table counts as
// fresh.
bool AdministrationWidget::isDue(const QDateTime& filled) const
{
    return !filled.isValid() || filled.secsTo(m_clock()) >= kRefreshSeconds;
}

void AdministrationWidget::updateSupervisorConfig()
{
    if (config::ConfigManager::contains(VORN_SUPERVISOR_INFORMATION)) {
        const QVariantMap information =
            config::ConfigManager::get(VORN_SUPERVISOR_INFORMATION)->value().toMap();
        const QString host = information.value(QStringLiteral("hostname")).toString();
        // Without a host name the label keeps its last text.
        if (!host.isEmpty()) {
            ui.supervisorDetailsLabel->setText(
                QStringLiteral("Supervisor configuration: %1").arg(host));
        }
    }

    // Both functions below hold a reference, so the struct lives until the later of them is gone,
    // even if the panel is deleted before.
    auto fetch = std::make_shared<SupervisorFetch>();
    fetch->due = isDue(m_supervisorFilled);
    // Turns null when the panel is deleted while the fetch is out; the second function then does
    // nothing.
    QPointer<AdministrationWidget> self(this);
    // Raised for a fetch that is not due too, because its second function also runs and lowers the
    // count.
    ++m_pendingFetches;
    logging::runAsync([fetch] { fetchSupervisorConfig(*fetch); },
                      [self, fetch] {
                          if (!self)
                              return;
                          --self->m_pendingFetches;
                          if (fetch->localRead) {
                              // The null character keeps the two paths apart: without it "a" and
                              // "bc" would compare equal to "ab" and "c".
                              const QString before = self->localOption(self->m_supervisorLogKey) +
                                                     QChar(0) +
                                                     self->localOption(self->m_workerLogKey);
                              self->m_localConfig = fetch->localConfig;
                              self->m_localHostName = fetch->localHostName;
                              self->m_supervisorConfig = fetch->configuration;
                              // The logs shown before vn.conf was read took the default paths.
                              const QString after = self->localOption(self->m_supervisorLogKey) +
                                                    QChar(0) +
                                                    self->localOption(self->m_workerLogKey);
                              // Unticked, the panel can wait: the next activate() shows the logs
                              // anyway. Neither call starts another supervisor fetch, so this
                              // cannot go round in circles.
                              if (before != after && self->ui.administationGroup->isChecked()) {
                                  self->updateSupervisorLog();
                                  self->updateWorkerLog();
                              }
                          }
                          // Also runs after a skipped or failed fetch and then shows the map kept
                          // from before.
                          self->fillSupervisorConfigTable();
                      });
}

// Reads and writes only `fetch`, never the panel, which may be gone or in use by the GUI thread
// while this runs.
void AdministrationWidget::fetchSupervisorConfig(SupervisorFetch& fetch)
{
    if (!fetch.due)
        return;
    auto local = std::make_shared<VnConfig>();
    // On failure localRead stays false, so the panel keeps its former configuration, host name and
    // log paths.
    if (!vn_read_client_config(*local)) {
        logging::LogManager::log(QStringLiteral("WARNING"),
                                 QStringLiteral("Could not get local config"), kSourceFile,
                                 __LINE__);
        return;
    }
    fetch.localConfig = local;
    fetch.localHostName = localHostName();
    VnConfig supervisor;
    vn_request_supervisor_config(supervisor); // a failed request leaves it empty
    fetch.configuration = configToMap(supervisor);
    fetch.localRead = true;
}

void AdministrationWidget::updateWorkerConfig()
{
    const plugin::PluginHost* host = plugin::PluginManager::mainWindow();
    const QStringList selected = host ? host->selectedWorkerNames() : QStringList();
    // With several workers selected only the first is shown. With none, or without a main window,
    // it is this machine's own.
    const QString name = selected.isEmpty() ? m_localHostName : selected.first();

    auto fetch = std::make_shared<WorkerFetch>();
    fetch->name = name;
    // Another worker is due however fresh the table is, since the table shows the former one.
    fetch->due = name != m_lastWorkerName || isDue(m_workerFilled);
    if (fetch->due) {
        // Noted when the request goes out, not when it is answered, so a further call for the same
        // name is judged by the table's age alone.
        m_lastWorkerName = name;
        ui.workerDetailsLabel->setText(QStringLiteral("Worker configuration: %1").arg(name));
        fetch->request = ++m_workerRequests;
    }
    QPointer<AdministrationWidget> self(this);
    ++m_pendingFetches;
    logging::runAsync([fetch] { fetchWorkerConfig(*fetch); },
                      [self, fetch] {
                          if (!self)
                              return;
                          --self->m_pendingFetches;
                          // Keeps the newest request's answer. If 4 and 5 are out and 5 answers
                          // first, m_workerApplied becomes 5, and 4 is dropped because 4 > 5 is
                          // false.
                          if (fetch->due && fetch->request > self->m_workerApplied) {
                              self->m_workerApplied = fetch->request;
                              self->m_workerConfig = fetch->configuration;
                          }
                          self->fillWorkerConfigTable();
                      });
}

// Asks for the worker's state first and for its configuration only if it is active. Like the
// supervisor fetch it touches nothing but `fetch`.
void AdministrationWidget::fetchWorkerConfig(WorkerFetch& fetch)
{
    if (!fetch.due)
        return;
    const VnString name = ::util::toVnString(fetch.name);
    VnQuery query;
    query.filterList().append(new VnFilter("name", name));
    query.fieldList().append(new VnField("state"));
    VnHostList hosts;
    vn_request_hosts(query, hosts);
    // The count is tested first, as an unknown name gives an empty list. In both failing cases the
    // map stays empty and the table ends up without rows.
    if (hosts.count() > 0 && hosts.at(0)->state().isActive()) {
        VnConfig worker;
        vn_request_worker_config(name, worker);
        fetch.configuration = configToMap(worker);
    }
}

void AdministrationWidget::fillSupervisorConfigTable()
{
    fillTable(ui.supervisorDetailsTable, m_supervisorConfig, &m_supervisorFilled);
}

void AdministrationWidget::fillWorkerConfigTable()
{
    fillTable(ui.workerDetailsTable, m_workerConfig, &m_workerFilled);
}

void AdministrationWidget::fillTable(QTableWidget* table, const QVariantMap& map, QDateTime* filled)
{
    // clear() removes the items but keeps the table's size, so rows and columns are set anew. That
    // must come before setItem(), which needs an existing cell; the table then owns the item.
    table->clear();
    table->setRowCount(map.size());
    table->setColumnCount(2);
    int row = 0;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it, ++row) {
        table->setItem(row, 0, new QTableWidgetItem(it.key()));
        auto* value = new QTableWidgetItem(it.value().toString());
        value->setToolTip(value->text()); // paths are often cut by the column
        table->setItem(row, 1, value);
    }
    // Measured from the contents, so only after the last row is in.
    table->resizeColumnToContents(0);
    table->resizeRowsToContents();
    *filled = m_clock();
}

// Empty for an unset option and also before any local configuration has been read; callers cannot
// tell the two apart.
QString AdministrationWidget::localOption(const QString& key) const
{
    if (!m_localConfig)
        return QString();
    const VnString name = ::util::toVnString(key);
    return m_localConfig->hasOption(name) ? ::util::fromVnString(m_localConfig->option(name))
                                          : QString();
}

// A path from the local configuration is used as it stands. Otherwise the file name is put under
// the default log folder: for the worker that is the folder, "/" and "workerlog".
QString AdministrationWidget::logPath(const QString& option, const QString& fileName) const
{
    const QString configured = localOption(option);
    if (!configured.isEmpty())
        return configured;
    return config::InternalConfigManager::internalValue(
               config::VORN_DEFAULT_LOG_PATH_INTERNAL_NAME) +
           QLatin1Char('/') + fileName;
}

// `title` needs a %1, which takes the local host name.
void AdministrationWidget::showLog(BookmarkText* view, QLabel* label, const QString& path,
                                   const QString& title)
{
    // False for a missing file and for a folder. The view then keeps its text and the label its
    // title; only the controls are disabled.
    if (!QFileInfo(path).isFile()) {
        view->setControlsDisabled(true);
        return;
    }
    label->setText(title.arg(m_localHostName));
    view->setControlsDisabled(false);
    view->loadFile(path);
    // A log grows at its end, so the newest lines are shown. This has to follow loadFile(), which
    // brings in the new text.
    view->scrollToBottom();
}

void AdministrationWidget::updateSupervisorLog()
{
    // Without the local service the whole view is disabled and no file is looked for. The worker's
    // log has no such test.
    if (!m_supervisorService.isInstalled()) {
        ui.supervisorLogBookmarkText->setEnabled(false);
        return;
    }
    ui.supervisorLogBookmarkText->setEnabled(true);
    ui::util::WaitCursorGuard wait;
    showLog(ui.supervisorLogBookmarkText, ui.supervisorLogLabel,
            logPath(m_supervisorLogKey, QStringLiteral("supelog")),
            QStringLiteral("Supervisor log: %1"));
}

void AdministrationWidget::updateWorkerLog()
{
    ui::util::WaitCursorGuard wait;
    // Refreshing the worker's log, by hand or from activate(), thus refreshes its configuration
    // table too, if that is due.
    updateWorkerConfig();
    showLog(ui.workerLogBookmarkText, ui.workerLogLabel,
            logPath(m_workerLogKey, QStringLiteral("workerlog")), QStringLiteral("Worker log: %1"));
}

void AdministrationWidget::startStopSupervisorService()
{
    ui::util::WaitCursorGuard wait;
    // Acts on what the button says, not on the service's present state, so the user gets the
    // action that was on display.
    if (ui.startStopSupervisorServiceButton->text() == m_startText)
        m_supervisorService.start();
    else
        m_supervisorService.stop();
    // Asks the service again instead of assuming success: if the action failed, the button keeps
    // its old text.
    updateSupervisorServiceControls();
}

void AdministrationWidget::startStopWorkerService()
{
    ui::util::WaitCursorGuard wait;
    if (ui.startStopWorkerServiceButton->text() == m_startText)
        m_workerService.start();
    else
        m_workerService.stop();
    updateWorkerServiceControls();
}

void AdministrationWidget::restartSupervisorService()
{
    m_supervisorService.restart();
    updateSupervisorServiceControls();
}

void AdministrationWidget::restartWorkerService()
{
    m_workerService.restart();
    updateWorkerServiceControls();
}

void AdministrationWidget::updateSupervisorServiceControls()
{
    ui::util::WaitCursorGuard wait;
    ui.startStopSupervisorServiceButton->setText(m_supervisorService.isRunning() ? m_stopText
                                                                                 : m_startText);
    // Without this, setChecked() could emit stateChanged and run toggleSupervisorAutoStart(),
    // which would flip the setting that was just read.
    const QSignalBlocker blocker(ui.startSupervisorOnBootCheck);
    ui.startSupervisorOnBootCheck->setChecked(m_supervisorService.isAutoStart());
}

void AdministrationWidget::updateWorkerServiceControls()
{
    ui::util::WaitCursorGuard wait;
    ui.startStopWorkerServiceButton->setText(m_workerService.isRunning() ? m_stopText
                                                                         : m_startText);
    // Asked once, so that the three controls below agree with each other.
    const bool autoStart = m_workerService.isAutoStart();
    // All three must be silent: the check box would toggle the autostart, and each radio would run
    // runWorkerAs() with its Python commands.
    const QSignalBlocker bootBlocker(ui.startWorkerOnBootCheck);
    const QSignalBlocker desktopBlocker(ui.runWorkerAsDesktopUserRadio);
    const QSignalBlocker serviceBlocker(ui.runWorkerAsServiceRadio);
    ui.startWorkerOnBootCheck->setChecked(autoStart);
    ui.runWorkerAsServiceRadio->setChecked(autoStart);
    ui.runWorkerAsDesktopUserRadio->setChecked(!autoStart);
}

// The box's new state is not used: the switch follows the service, 100 ms later.
void AdministrationWidget::toggleSupervisorAutoStart(int)
{
    ui::util::WaitCursorGuard wait;
    // Bound to the panel: if it is deleted within the delay, the function is not called.
    QTimer::singleShot(kAutoStartDelayMs, this, [this] {
        // Flips what the service reports at that moment: autostart on leads to the OFF command,
        // off to ON. The controls are then read afresh, so a command without effect puts the box
        // back.
        runPython(m_supervisorService.isAutoStart() ? SUPERVISOR_AUTOSTART_OFF
                                                    : SUPERVISOR_AUTOSTART_ON);
        updateSupervisorServiceControls();
    });
}

void AdministrationWidget::toggleWorkerServiceAutoStart(int)
{
    ui::util::WaitCursorGuard wait;
    QTimer::singleShot(kAutoStartDelayMs, this, [this] {
        // Changes only the service's autostart; the startup item is left as it is, unlike in
        // runWorkerAs().
        runPython(m_workerService.isAutoStart() ? WORKER_AUTOSTART_OFF : WORKER_AUTOSTART_ON);
        updateWorkerServiceControls();
    });
}

void AdministrationWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QTimer::singleShot(100, this, [this] {
        for (auto [restart, startStop] :
             {std::make_pair(ui.restartSupervisorServiceButton,
                             ui.startStopSupervisorServiceButton),
              std::make_pair(ui.restartWorkerServiceButton, ui.startStopWorkerServiceButton)}) {
            restart->adjustSize();
            // The start/stop button takes the fixed size of "Restart", so the row does not shift
            // when its text changes.
            startStop->setFixedSize(restart->size());
        }
    });
}

} // namespace ui::widget
