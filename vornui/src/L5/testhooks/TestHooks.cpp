#include "testhooks/TestHooks.h"

#include "testhooks/BenchProbe.h"
#include "testhooks/TestProbe.h"

#include "ui/VornUIMainWindow.h"
#include "util/VornUIError.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTimer>

namespace app {

namespace {

// Tests drive the dialogs of a start without a person: modal boxes are dismissed as they appear,
// and the program can end by itself once it reached its event loop.
void armTestHooks()
{
    TestProbe::startFromEnvironment();
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (environment.value(QStringLiteral("VORN_TEST_DISMISS_DIALOGS")) == QLatin1String("1")) {
        auto* dismiss = new QTimer(qApp);
        QObject::connect(dismiss, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
        });
        dismiss->start(200);
    }
    BenchProbe::armFromEnvironment();
}

// What a test of the whole program checks: the title and the rows each list shows.
void writeTestReport(QWidget* window, const QString& path)
{
    QJsonObject docks;
    for (QDockWidget* dock : window->findChildren<QDockWidget*>()) {
        const auto* view = dock->findChild<QAbstractItemView*>();
        if (view && view->model())
            docks.insert(dock->objectName(), countRows(view->model(), QModelIndex()));
    }
    QJsonObject report{{QStringLiteral("title"), window->windowTitle()},
                       {QStringLiteral("docks"), docks}};
    if (const auto* main = qobject_cast<ui::VornUIMainWindow*>(window))
        report.insert(QStringLiteral("banner"), main->bannerText());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(report).toJson());
}

// What a person looks at: the open modal box, else the active window, else a window the program
// shows on its own (a submission form from the command line, a floating pane), else the main one.
QWidget* windowInSight(QWidget* window)
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    QWidget* active = QApplication::activeWindow();
    if (active && active->isVisible() && active != window)
        return active;
    QWidget* shown = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = top->windowType();
        if (top != window && top->isVisible() && type != Qt::Popup && type != Qt::ToolTip &&
            type != Qt::SplashScreen && top->width() > 1 && top->height() > 1)
            shown = top;
    }
    return shown ? shown : window;
}

void armTestExit(QWidget* window)
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const int throwAfter = environment.value(QStringLiteral("VORN_TEST_THROW_AFTER_MS")).toInt();
    if (throwAfter > 0) {
        QTimer::singleShot(throwAfter, window, [] {
            throw exception::VornUIError(QStringLiteral("Test error thrown from a timer"));
        });
    }
    const int exitAfter = environment.value(QStringLiteral("VORN_TEST_EXIT_AFTER_MS")).toInt();
    if (exitAfter <= 0)
        return;
    const QString screenshot = environment.value(QStringLiteral("VORN_TEST_SCREENSHOT"));
    const QString report = environment.value(QStringLiteral("VORN_TEST_REPORT"));
    QTimer::singleShot(exitAfter, window, [window, screenshot, report] {
        if (!screenshot.isEmpty())
            windowInSight(window)->grab().save(screenshot);
        if (!report.isEmpty())
            writeTestReport(window, report);
        QCoreApplication::exit(0);
    });
}

} // namespace

StartHooks testHooks()
{
    StartHooks hooks;
    hooks.beforeStart = &armTestHooks;
    hooks.windowShown = &armTestExit;
    return hooks;
}

} // namespace app
