#pragma once

#include "platform/ServiceControl.h"
#include "python/Module.h"

#include <QDateTime>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTabWidget;
class QTableWidget;
class VnConfig;

namespace ui::widget {

class BookmarkText;

// The administrator's panel of the local farm services: the supervisor's configuration and one
// worker's (the first selected in the window, else this computer's), the local supervisor and
// worker logs with their "ERROR" lines bookmarked, and the controls of the two local services
// (built and working, but not shown). Inert until its "Administration" group is checked.
// Configuration requests run on the pool; their results come back with the finished task, so a
// task never touches the widget, and one that outlives it is dropped.
class AdministrationWidget : public QWidget
{
    Q_OBJECT

public:
    // A table is filled again from the farm only when its last fill is this old.
    static constexpr int kRefreshSeconds = 120;
    static constexpr int kAutoStartDelayMs = 100;

    explicit AdministrationWidget(QWidget* parent = nullptr);
    ~AdministrationWidget() override;

    // The clock of the fill times (tests move it).
    void setClock(std::function<QDateTime()> clock);
    // The name this computer's worker goes by; VnConfig::localHostName unless a test sets one.
    static void setLocalHostNameSource(std::function<QString()> source);

    // Configuration requests sent and not yet shown.
    int pendingFetches() const { return m_pendingFetches; }
    QVariantMap supervisorConfiguration() const { return m_supervisorConfig; }
    QVariantMap workerConfiguration() const { return m_workerConfig; }
    QString lastWorkerName() const { return m_lastWorkerName; }

public slots:
    void restartSupervisorService();
    void restartWorkerService();
    void startStopSupervisorService();
    void startStopWorkerService();
    void toggleSupervisorAutoStart(int state);
    void toggleWorkerServiceAutoStart(int state);
    void updateSupervisorConfig();
    void updateWorkerConfig();
    void updateSupervisorLog();
    void updateWorkerLog();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct SupervisorFetch;
    struct WorkerFetch;

    void buildForm();
    void activate(bool checked);
    void connectWorkerSelection();
    void runWorkerAs(bool asService);
    void runPython(const QString& text);

    void updateSupervisorServiceControls();
    void updateWorkerServiceControls();
    static void fetchSupervisorConfig(SupervisorFetch& fetch);
    static void fetchWorkerConfig(WorkerFetch& fetch);
    void fillSupervisorConfigTable();
    void fillWorkerConfigTable();
    void fillTable(QTableWidget* table, const QVariantMap& map, QDateTime* filled);
    bool isDue(const QDateTime& filled) const;

    // The log file named by the local configuration's option, else the default log folder's.
    QString logPath(const QString& option, const QString& fileName) const;
    void showLog(BookmarkText* view, QLabel* label, const QString& path, const QString& title);
    QString localOption(const QString& key) const;

    struct Form
    {
        QGroupBox* administationGroup = nullptr;
        QLabel* hostnameLabel = nullptr;
        QTabWidget* tabWidget = nullptr;
        QGroupBox* localSupervisorServiceGroup = nullptr;
        QPushButton* startStopSupervisorServiceButton = nullptr;
        QPushButton* restartSupervisorServiceButton = nullptr;
        QCheckBox* startSupervisorOnBootCheck = nullptr;
        QFrame* supervisorLine = nullptr;
        QLabel* supervisorHostName = nullptr;
        QSplitter* splitter = nullptr;
        QLabel* supervisorDetailsLabel = nullptr;
        QTableWidget* supervisorDetailsTable = nullptr;
        QLabel* supervisorLogLabel = nullptr;
        BookmarkText* supervisorLogBookmarkText = nullptr;
        QGroupBox* localWorkerServiceGroup = nullptr;
        QPushButton* startStopWorkerServiceButton = nullptr;
        QPushButton* restartWorkerServiceButton = nullptr;
        QRadioButton* runWorkerAsDesktopUserRadio = nullptr;
        QRadioButton* runWorkerAsServiceRadio = nullptr;
        QCheckBox* startWorkerOnBootCheck = nullptr;
        QFrame* workerLine = nullptr;
        QLabel* workerHostName = nullptr;
        QSplitter* splitter_2 = nullptr;
        QLabel* workerDetailsLabel = nullptr;
        QTableWidget* workerDetailsTable = nullptr;
        QLabel* workerLogLabel = nullptr;
        BookmarkText* workerLogBookmarkText = nullptr;
    };

    Form ui;
    python::Module m_python;
    const QString m_startText = QStringLiteral("Start");
    const QString m_stopText = QStringLiteral("Stop");
    const QString m_supervisorLogKey = QStringLiteral("supervisor_logfile");
    const QString m_workerLogKey = QStringLiteral("worker_logfile");
    QString m_lastWorkerName;
    QString m_localHostName;
    // vn.conf as the last supervisor fetch read it; null until then.
    std::shared_ptr<const VnConfig> m_localConfig;
    QDateTime m_supervisorFilled;
    QDateTime m_workerFilled;
    platform::ServiceControl m_supervisorService;
    platform::ServiceControl m_workerService;
    QVariantMap m_supervisorConfig;
    QVariantMap m_workerConfig;
    // Worker requests are numbered; an older answer never replaces a newer one.
    quint64 m_workerRequests = 0;
    quint64 m_workerApplied = 0;
    int m_pendingFetches = 0;
    bool m_activatedOnce = false;
    std::function<QDateTime()> m_clock;
};

} // namespace ui::widget
