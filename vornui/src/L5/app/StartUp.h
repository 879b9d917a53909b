#pragma once

class QApplication;
class QSplashScreen;
class QWidget;

// The program's start: Python, logging, the supervisor, preferences, start-up scripts, the main
// window and the event loop.
namespace app {

void registerScriptingTypes();
void setUpLogging();
// True when the supervisor did not answer but a compatible version was known all the same; ends
// the process (exit code 1) when no supervisor or one that is too old was found.
bool connectToSupervisor(QApplication& application, QSplashScreen& splash);
// Reports, without ending the program, when the farm's Python module cannot be imported.
void checkScriptingModule();
// What a build for tests adds to a start: a call before the splash and one once the main window
// shows. The program a user installs passes none.
struct StartHooks
{
    void (*beforeStart)() = nullptr;
    void (*windowShown)(QWidget* window) = nullptr;
};
int run(int argc, char** argv, const StartHooks& hooks = {});

} // namespace app
