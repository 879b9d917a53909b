// Starts Python, leaves Python objects in C++ holders of every lifetime, and exits normally.
// tst_pythonshutdown checks that this process ends cleanly.

#include "logging/LogManager.h"
#include "logging/pack/StdoutLogger.h"
#include "process/ProcessEngine.h"
#include "python/Module.h"
#include "python/PythonEnvironment.h"
#include "python/PythonOutput.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <QRunnable>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {
// Destroyed after main returned, long after Python was finalised.
python::Object s_callback;
python::Module s_module;
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    python::PythonEnvironment::start();
    QObject::connect(python::PythonOutput::instance(), &python::PythonOutput::stdOutLine,
                     [](const QString& line) { std::printf("%s\n", qPrintable(line)); });

    s_module = python::Module::create();
    QLabel label;
    s_module.setVariable("label", QVariant::fromValue<QObject*>(&label));
    s_module.exec("from PythonQt import QtWidgets\n"
                  "label.setText('touched')\n"
                  "owned_by_python = QtWidgets.QWidget()\n"
                  "def callback():\n"
                  "    return 1\n"
                  "class Holder:\n"
                  "    def __del__(self):\n"
                  "        print('finalizer ran')\n"
                  "def make_holder():\n"
                  "    return Holder()");
    s_callback = s_module.object("callback");

    // Held by C++ only; let go when Python is about to end, so its finalizer still runs.
    QVariant holder = python::call(s_module.object("make_holder")).value;
    QObject::connect(python::PythonEnvironment::instance(),
                     &python::PythonEnvironment::aboutToFinalize, [&holder] { holder.clear(); });

    // "race": threads copy and drop a Python object while Python shuts down.
    const bool race = app.arguments().contains(QStringLiteral("race"));
    std::atomic<bool> stop{false};
    std::vector<std::thread> copiers;
    if (race) {
        const auto copyAway = [] {
            for (int i = 0; i < 200; ++i)
                python::Object copy = s_callback;
        };
        for (int i = 0; i < 4; ++i) {
            process::ProcessEngine::run(QStringLiteral("copies"), QRunnable::create([copyAway] {
                                            for (int n = 0; n < 50; ++n)
                                                copyAway();
                                        }));
            copiers.emplace_back([&stop, copyAway] {
                while (!stop)
                    copyAway();
            });
        }
    }

    // "stuck": a pool task that never ends; shutdown gives up on it after a short limit.
    if (app.arguments().contains(QStringLiteral("stuck"))) {
        logging::LogManager::addLogger(QStringLiteral("WARNING"),
                                       std::make_shared<logging::pack::StdoutLogger>("helper"));
        python::PythonEnvironment::setShutdownLimit(300);
        process::ProcessEngine::run(QStringLiteral("endless"), QRunnable::create([] {
                                        for (;;)
                                            QThread::msleep(20);
                                    }));
    }

    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    app.exec();
    python::PythonEnvironment::shutdown();
    stop = true;
    for (std::thread& copier : copiers)
        copier.join();
    std::fflush(stdout);
    return label.text() == QLatin1String("touched") ? 0 : 2;
}
