/*
 * Takes the process from its command line to the event loop, in stages that build on earlier ones.
 * run() creates the application object, processes the arguments, starts Python, adds the loggers
 * and the font, then shows the splash and hands over to startAndRun(), which connects, runs
 * plugins, builds the window and checks the user. Exceptions from startAndRun() come back to
 * run(), which shows them and still shuts Python down. A supervisor that is missing or too old
 * ends the process at once through tellAndExit(), without unwinding. Settings pass between the
 * stages through the config managers, not through arguments.
 */
#include "StartUp.h"

#include "VornUIApplication.h"
#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "config/InternalConfigManager.h"
#include "lib/SecurityManager.h"
#include "logging/LogManager.h"
#include "logging/TimedTasks.h"
#include "logging/pack/FileLogger.h"
#include "plugin/integration/ScriptingBindings.h"
#include "plugin/integration/WindowActions.h"
#include "preference/CentralStore.h"
#include "python/Module.h"
#include "python/PythonEnvironment.h"
#include "plugin/pack/SubmissionPlugin.h"
#include "supervisor/ClientLibrary.h"
#include "ui/ApplicationLook.h"
#include "ui/SubmissionView.h"
#include "ui/VornUIMainWindow.h"
#include "ui/dialog/FatalErrorDialog.h"
#include "ui/widget/AdvancedFilterWidget.h"
#include "util/ChoiceValue.h"
#include "util/Constants.h"
#include "util/PythonModules.h"
#include "util/SupervisorInformation.h"
#include "util/VornUIError.h"

#include "VnRequests.h"

#include <QDir>
#include <QErrorMessage>
#include <QFontDatabase>
#include <QInputDialog>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QProcessEnvironment>
#include <QSplashScreen>

#include <cstdio>
#include <cstdlib>

namespace app {

namespace {

// Holds only until the preferences are loaded: connectToSupervisor() then puts UI_FONT_SIZE in its
// place.
constexpr int APPLICATION_FONT_POINTS = 9;
constexpr quint64 SLOW_CONNECTION_MS = 3000;
// Differs from the 1 used for the other failures here, so a caller can tell a refused user from a
// start that broke.
constexpr int EXIT_UNKNOWN_USER = 3;
constexpr int EXIT_SUBMISSION_FAILED = 1;

// The event loop is not running during the start, so the splash repaints only because pending
// events are processed here. Other queued events are delivered as well, so handlers can run inside
// this call.
void showSplashMessage(QSplashScreen& splash, const QString& message)
{
    splash.showMessage(message, Qt::AlignBottom | Qt::AlignHCenter, Qt::black);
    QCoreApplication::processEvents();
}

// Drawn rather than shipped, so it follows the screen's scale.
QPixmap splashPixmap()
{
    // The pixmap is sized in device pixels but painted in logical ones: at a ratio of 2 it holds
    // 1040 x 600 pixels, while the drawing below still uses 520 x 300.
    QPixmap pixmap(QSize(520, 300) * qApp->devicePixelRatio());
    pixmap.setDevicePixelRatio(qApp->devicePixelRatio());
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, 0, 300);
    background.setColorAt(0, QColor(0xf4, 0xf7, 0xfb));
    background.setColorAt(1, QColor(0xd9, 0xe4, 0xf2));
    // A new QPixmap has undefined content. This fill covers the whole logical area, so it has to
    // come before everything else that is drawn.
    painter.fillRect(QRect(0, 0, 520, 300), background);
    painter.fillRect(QRect(0, 0, 520, 6), QColor(0x2f, 0x6f, 0xb5));
    // Starts from the application font, which run() sets before it makes the splash, so the title
    // and subtitle share the program's font family.
    QFont title = qApp->font();
    title.setPointSize(34);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(QColor(0x1d, 0x3b, 0x5e));
    painter.drawText(QRect(40, 70, 440, 70), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Vorn"));
    QFont subtitle = qApp->font();
    subtitle.setPointSize(12);
    painter.setFont(subtitle);
    painter.setPen(QColor(0x4a, 0x5f, 0x78));
    painter.drawText(QRect(42, 140, 440, 30), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Render farm queue"));
    return pixmap;
}

void logLine(const QString& level, const QString& message, int line)
{
    logging::LogManager::log(level, message, QStringLiteral("main"), line);
}

// Reports a start that cannot go on on standard error too: the box may have no one to read it.
void tellAndExit(const QString& message)
{
    // The text goes through "%s", so a percent sign in a message or an address is printed as it is
    // and not read as a format.
    std::fprintf(stderr, "%s\n", qPrintable(message));
    // _Exit() neither flushes the standard streams nor runs destructors or exit handlers. Output
    // still buffered would be lost without these two calls.
    std::fflush(stderr);
    std::fflush(stdout);
    std::_Exit(1);
}

// Does not return: with or without a new address it ends in tellAndExit(). A new address is
// therefore used by the next start, never by this one.
void askForAnotherSupervisor(const QString& override)
{
    bool accepted = false;
    const QString address = QInputDialog::getText(
        nullptr, QStringLiteral("Supervisor not found"),
        QStringLiteral("The Vorn Supervisor was not found.\n\nYou can enter a new supervisor "
                       "address below or close the Vorn UI and try again later."),
        QLineEdit::Normal, override, &accepted);
    // Cancelling and accepting an empty text are treated alike: the stored preference stays as it
    // was.
    if (accepted && !address.isEmpty()) {
        const auto preference = config::ConfigManager::get(VORN_OVERRIDE_SUPERVISOR);
        // This is a copy of the stored value: first holds the addresses on offer, second the
        // chosen one, which connectToSupervisor() reads as the override. An address already on
        // offer is only chosen, not added twice. The changed copy takes effect only when
        // setValue() writes it back.
        ChoiceValue choice = preference->value().value<ChoiceValue>();
        if (!choice.first.contains(address))
            choice.first.append(address);
        choice.second = address;
        preference->setValue(QVariant::fromValue(choice));
        // The box says it was saved: make it so before the process ends.
        config::InternalConfigManager::settings()->sync();
        QMessageBox::information(
            nullptr, QStringLiteral("Please restart the Vorn UI"),
            QStringLiteral("The supervisor override is now set to %1. The Vorn UI will now "
                           "close, please restart it to use the new supervisor.")
                .arg(address));
    }
    tellAndExit(QStringLiteral("The Vorn Supervisor was not found."));
}

} // namespace

// run() calls this ahead of startAndRun(), because the plugins and the check for the vn module
// both execute Python code. The bindings are registered before the interpreter is started.
void registerScriptingTypes()
{
    plugin::integration::registerBindings();
    python::PythonEnvironment::start();
}

// Gives each of the six levels a FileLogger of its own, all on the same path. The path is read
// once, so a later change to the setting does not move these loggers.
void setUpLogging()
{
    const QString path = config::InternalConfigManager::internalValue(LOG_PATH_INTERNAL_NAME);
    try {
        logging::LogManager::addLogger(LOG_LEVEL_CE_PERF_TESTS,
                                       std::make_shared<logging::pack::FileLogger>(path));
        for (const QString& level : {LOG_LEVEL_VERBOSE, LOG_LEVEL_WARNING, LOG_LEVEL_FATAL,
                                     LOG_LEVEL_CRITICAL, LOG_LEVEL_INFO})
            logging::LogManager::addLogger(level,
                                           std::make_shared<logging::pack::FileLogger>(path));
    } catch (const std::bad_alloc&) {
        throw exception::VornUIError(exception::ALLOCATION_FAILURE_TEXT);
    }
}

// Judges two things separately: whether this attempt got through, and whether the version held in
// the configuration is compatible. A failed attempt with a compatible version still goes on, and
// startAndRun() tells the user about it once the window exists.
bool connectToSupervisor(QApplication& application, QSplashScreen& splash)
{
    showSplashMessage(splash, QStringLiteral("Connecting to supervisor..."));
    const QString override =
        config::ConfigManager::get(VORN_OVERRIDE_SUPERVISOR)->value().value<ChoiceValue>().second;

    std::function<bool()> connect;
    if (!override.isEmpty()) {
        showSplashMessage(splash, QStringLiteral("Overriding supervisor to %1...").arg(override));
        connect = [override] {
            return util::setSupervisor(override);
        };
    } else {
        connect = [] {
            return util::refreshSupervisorInformation();
        };
    }
    // Starts as true, so only an attempt that ran to its end and succeeded clears it. The task
    // writes to it by reference and must be finished before this function returns.
    bool failed = true;
    // The callback for a slow connection only changes the text on the splash; it does not cancel
    // the attempt.
    logging::runWithTimeout(
        SLOW_CONNECTION_MS, [&failed, connect] { failed = !connect(); },
        [&splash, override] {
            showSplashMessage(splash, QStringLiteral("It's taking an unusually long time to "
                                                     "connect to supervisor %1...")
                                          .arg(override));
        },
        [] {});

    // Without a stored version this is an empty string, which supervisorCompatibility() then has
    // to judge.
    const QString version = config::ConfigManager::get(VORN_SUPERVISOR_INFORMATION)
                                ->value()
                                .toMap()
                                .value(QStringLiteral("version"))
                                .toString();
    switch (util::supervisorCompatibility(version)) {
    case util::SupervisorCompatibility::NotFound:
        // The splash is a window that stays on top, so it is closed before a dialog that it could
        // cover.
        splash.close();
        askForAnotherSupervisor(override);
        break;
    case util::SupervisorCompatibility::Incompatible: {
        splash.close();
        const QString message = QStringLiteral("VornUI only works with supervisors version %1 "
                                               "and later.")
                                    .arg(util::minimumSupervisorVersionText());
        QMessageBox::critical(nullptr, QStringLiteral("Incompatible supervisor"), message);
        tellAndExit(message);
        break;
    }
    case util::SupervisorCompatibility::Compatible:
        break;
    }

    // From here on a compatible version is known. The font size and the timeout are read after
    // load(), so that they come from the loaded preferences.
    showSplashMessage(splash, QStringLiteral("Loading preferences..."));
    preference::registerCentralStore();
    config::ConfigManager::load();
    QFont font = application.font();
    // Works on a copy of the current font, so weight and style stay and only family and size
    // change.
    font.setFamily(ui::applicationFontFamily());
    font.setPointSize(config::ConfigManager::get(UI_FONT_SIZE)->value().toInt());
    application.setFont(font);
    config::InternalConfigManager::applyFontSize();
    // The preference may hold a fraction: 2.5 becomes 2500. Whatever is left below one millisecond
    // is cut off.
    const int timeoutMs =
        int(config::ConfigManager::get(VORN_SUPERVISOR_TIMEOUT)->value().toDouble() * 1000);
    // After a failed attempt the timeout is cut to 1, in the same unit as timeoutMs, for
    // addIsAdminConfig() alone. The configured value is set right after it in both cases, so later
    // calls never run with the short one.
    if (failed)
        vn_set_client_timeout(1);
    config::ConfigManager::addIsAdminConfig();
    vn_set_client_timeout(timeoutMs);
    // The supervisor answered: the lists' first answers travel while Python, the plugins and
    // the window are made.
    if (!failed)
        ui::VornUIMainWindow::prefetchLists();
    return failed;
}

// Runs a small script in the main Python module and reads the outcome back from that module's
// variables. They get defaults before the import is tried, so each of them exists on both paths.
// Only an ImportError is turned into a message by the script.
void checkScriptingModule()
{
    const python::Module module = util::mainPythonModule();
    module.exec(QStringLiteral("import sys\n"
                               "has_api = False\n"
                               "exception_type = ''\n"
                               "message = ''\n"
                               "paths = list(sys.path)\n"
                               "try:\n"
                               "    import vn\n"
                               "    has_api = True\n"
                               "except ImportError as error:\n"
                               "    exception_type = type(error).__name__\n"
                               "    message = str(error)\n"),
                QStringLiteral("<check vn>"));
    if (module.boolean(QStringLiteral("has_api")))
        return;
    logging::LogManager::logDefault(QStringLiteral("Check for vn received %1 (%2)")
                                        .arg(module.text(QStringLiteral("message")),
                                             module.text(QStringLiteral("exception_type"))),
                                    QStringLiteral("main"), 145);
    // The search paths are logged because they show where Python looked for the module.
    logging::LogManager::logDefault(
        QStringLiteral("Search paths are:\n%1")
            .arg(module.stringList(QStringLiteral("paths")).join(QLatin1Char('\n'))),
        QStringLiteral("main"), 146);
    exception::VornUIError error(
        QStringLiteral("Could not import the Vorn Python module 'vn', it is required for the Vorn "
                       "UI to run correctly.\n\nIMPORTANT: The Vorn UI will not close, but the "
                       "majority of features, such as context menus, will not work correctly."));
    // The error is displayed but not thrown, so neither notify() nor the handlers in run() see it,
    // and the start continues once the dialog is closed.
    error.setFatal(false);
    ui::dialog::FatalErrorDialog dialog(error);
    dialog.exec();
}

namespace {

// Everything after the splash: exceptions are caught by run().
int startAndRun(VornUIApplication& application, QSplashScreen& splash, const StartHooks& hooks)
{
    // Comes back only with a compatible version known, so the steps below can read loaded
    // preferences even if the connection failed.
    const bool connectionFailed = connectToSupervisor(application, splash);

    // Only the text changes here: registerScriptingTypes() started Python before the splash was
    // shown.
    showSplashMessage(splash, QStringLiteral("Initializing embedded Python..."));
    showSplashMessage(splash, QStringLiteral("Loading menus and plugins..."));
    util::runPythonPlugins(util::mainPythonModule(), QStringLiteral("python"));

    showSplashMessage(splash, QStringLiteral("Setting up logger..."));
    // The local services' logs live in the client configuration's log folder, not beside vn.conf.
    config::InternalConfigManager::setInternalValue(config::VORN_DEFAULT_LOG_PATH_INTERNAL_NAME,
                                                    util::clientLogDirectory());
    showSplashMessage(splash, QStringLiteral("Initializing resources..."));
    showSplashMessage(splash, QStringLiteral("Loading internal plugins..."));
    // The worker actions read VORN_IS_ADMIN: the preferences are loaded by now.
    plugin::integration::addBuiltInActions();

    showSplashMessage(splash,
                      QStringLiteral("Initializing and populating lists from supervisor..."));
    ui::widget::AdvancedFilterWidget::registerWithListDocks();
    // Lives on this function's stack, so the event loop has to run inside this function. The
    // pointer given to the hooks is valid only until it returns.
    ui::VornUIMainWindow window;
    window.construct();
    window.populateMainWindow();
    QCoreApplication::processEvents();

    // A known user goes on. An unknown one is added if the preference allows it, and is otherwise
    // told so and turned away before showNormal() is reached.
    const QString user = util::currentUserName();
    if (!SecurityManager::userExists(user)) {
        if (config::ConfigManager::get(SEC_AUTOMATICALLY_ADD_UNKNOWN_USERS)->value().toBool()) {
            SecurityManager::addUser(user);
        } else {
            QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Unknown user"),
                            QStringLiteral("Unknown user"), QMessageBox::Ok);
            box.setInformativeText(
                QStringLiteral("Your Vorn system is configured to block unknown users from "
                               "opening this application.\n\nPlease ask your administrator to "
                               "add you to the system."));
            box.exec();
            // An ordinary return, unlike tellAndExit(): the window is destroyed and run() still
            // shuts Python down.
            return EXIT_UNKNOWN_USER;
        }
    }

    // The splash goes once the window is up. Finishing it on a window not yet shown would wait
    // for that window for up to a second; before the question it just closes.
    if (connectionFailed) {
        splash.close();
        const auto answer = QMessageBox::question(
            &window, QStringLiteral("Cannot connect to supervisor"),
            QStringLiteral("We are unable to connect to the Vorn supervisor at this time.\n\n"
                           "Please check that your vn.conf file is pointing to the correct "
                           "supervisor address. You can also override the supervisor in the "
                           "Vorn UI preferences, would you like to open them now?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
        // Any answer but Yes simply continues the start without a connection.
        if (answer == QMessageBox::Yes)
            window.openSettings(QStringLiteral("Vorn"));
    }

    if (config::InternalConfigManager::isAnySubmitOptionSet()) {
        // A submission from the command line shows only its form; closing it ends the program.
        splash.close();
        // On failure the event loop is never entered, since there would be no form whose closing
        // could end it.
        if (!plugin::pack::SubmissionPlugin::submitFromCommandLine())
            return EXIT_SUBMISSION_FAILED;
        const QWidgetList windows = QApplication::topLevelWidgets();
        // The connections are made before exec(), so a form cannot be closed unnoticed. With
        // several visible forms, the first one to finish ends the program.
        for (QWidget* widget : windows) {
            auto* form = qobject_cast<ui::SubmissionView*>(widget);
            if (form && form->isVisible())
                QObject::connect(form, &QDialog::finished, &application, &QCoreApplication::quit);
        }
        // The hook receives the main window here too, although only the form is on screen.
        if (hooks.windowShown)
            hooks.windowShown(&window);
        return QApplication::exec();
    }
    window.showNormal();
    window.activateWindow();
    // False when the question about the connection has already closed the splash.
    if (splash.isVisible())
        splash.finish(&window);

    // Lets the window paint first, because the check below can stop in a modal dialog.
    QCoreApplication::processEvents();
    checkScriptingModule();
    if (hooks.windowShown)
        hooks.windowShown(&window);
    // Returns the code given to exit(), for example the 1 that VornUIApplication::notify() passes
    // for a fatal error.
    return QApplication::exec();
}

} // namespace

int run(int argc, char** argv, const StartHooks& hooks)
{
    // Qt reads this attribute while the application object is being constructed, so it has to be
    // set before that.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    VornUIApplication application(argc, argv);
    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath());
    // A QSettings created without arguments finds its storage by these names, so they are set
    // before the configuration code runs.
    QCoreApplication::setApplicationName(config::APPLICATION_NAME);
    QCoreApplication::setOrganizationName(config::ORGANIZATION_NAME);
    QCoreApplication::setOrganizationDomain(config::ORGANIZATION_DOMAIN);
    util::setApplicationDirectory(QCoreApplication::applicationDirPath());
    config::InternalConfigManager::processArguments(QCoreApplication::arguments());

    registerScriptingTypes();
    setUpLogging();
    // After the loggers: a missing font is reported.
    QFont font = application.font();
    font.setFamily(ui::registerApplicationFonts());
    font.setPointSize(APPLICATION_FONT_POINTS);
    application.setFont(font);
    application.setWindowIcon(ui::applicationIcon());
    // At this point Python, the loggers and the font are ready, but no window has been shown and
    // no connection tried.
    if (hooks.beforeStart)
        hooks.beforeStart();

    // Declared outside the try block so that the handlers can close it before they show their own
    // dialogs.
    QSplashScreen splash(splashPixmap(), Qt::WindowStaysOnTopHint);
    splash.show();

    int exitCode = 0;
    try {
        exitCode = startAndRun(application, splash, hooks);
    } catch (const exception::VornUIError& error) {
        splash.close();
        ui::dialog::FatalErrorDialog dialog(error);
        // startAndRun() has unwound, so its window and event loop are gone. A new loop runs for
        // the dialog and, by Qt's default, ends when the last window closes.
        dialog.show();
        QApplication::exec();
        exitCode = 1;
    } catch (const std::exception& error) {
        splash.close();
        QErrorMessage message;
        message.showMessage(
            QStringLiteral("An error has occurred, Vorn will close instead of running in an "
                           "inconsistent state. Please email the Vorn UI log(s) in your home "
                           "directory to %1. '%2'")
                .arg(ui::dialog::FatalErrorDialog::errorReportAddress(),
                     QString::fromLocal8Bit(error.what())));
        QApplication::exec();
        exitCode = 1;
    }
    // Reached after a normal end and after a caught exception alike. The main window is already
    // destroyed by then, while the application object still exists.
    python::PythonEnvironment::shutdown();
    return exitCode;
}

} // namespace app
