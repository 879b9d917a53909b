// The stand-in farm: supervisor, workers and discovery on this machine's loopback addresses.
#include "CommandLine.h"
#include "ControlClient.h"
#include "Farm.h"
#include "OiioImageWriter.h"
#include "ServiceCommand.h"
#include "SignalWatcher.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>

namespace {

// Documented in the usage text and the README.
enum ExitCode { kExitOk = 0, kExitFailed = 1, kExitBadOptions = 2, kExitBind = 3, kExitInUse = 4 };

// Points at main()'s local QFile while messages go to the log; writeToLog() uses it without a
// check, so it is set before the handler is installed.
QFile* g_logFile = nullptr;

void writeToLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    // Messages can come from several threads; the lock keeps their lines whole, and the flush
    // hands each one to the file before the next.
    static QMutex mutex;
    QMutexLocker locker(&mutex);
    g_logFile->write(message.toUtf8() + '\n');
    g_logFile->flush();
}

void printLine(FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// Sends the changes and prints the switches that come back as key=value lines. A failed exchange
// gives exit code 1, a refusal by the farm gives 2.
int runControl(const vornfarm::CommandLine& commandLine)
{
    QMap<QString, QString> switches;
    QString error;
    if (!vornfarm::ControlClient::send(QStringLiteral("127.0.0.1"), commandLine.controlPort(),
                                       commandLine.controlChanges(), &switches, &error)) {
        printLine(stderr, QStringLiteral("vornfarm ctl: %1").arg(error));
        return kExitFailed;
    }
    // A refusal arrives as an ordinary reply with an error entry, so send() succeeding is not
    // enough.
    const QString refused = switches.value(QString::fromLatin1(vornfarm::FarmControl::kErrorKey));
    if (!refused.isEmpty()) {
        printLine(stderr, QStringLiteral("vornfarm ctl: nothing changed: %1").arg(refused));
        return kExitBadOptions;
    }
    for (auto it = switches.constBegin(); it != switches.constEnd(); ++it)
        printLine(stdout, it.key() + QLatin1Char('=') + it.value());
    return kExitOk;
}

int writeHosts(const vornfarm::CommandLine& commandLine)
{
    QSaveFile file(commandLine.writeHostsPath());
    const QByteArray text = vornfarm::Farm::sandboxHosts(commandLine.options());
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed or
    // short write leaves an existing hosts file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        printLine(stderr, QStringLiteral("vornfarm: cannot write %1: %2")
                              .arg(commandLine.writeHostsPath(), file.errorString()));
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace

int main(int argc, char** argv)
{
    // Without TZ the C library looks at /etc/localtime again for every local time it converts,
    // and the feed converts several per job at each flush: at 50000 jobs that was most of it.
    // The zone stays the same.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", QByteArrayLiteral(":/etc/localtime"));
    QCoreApplication app(argc, argv);
    // The service subcommand has its own syntax and is taken out before CommandLine sees the
    // arguments; mid(2) skips the program name and the word itself.
    if (app.arguments().value(1) == QLatin1String("service"))
        return vornfarm::runServiceCommand(app.arguments().mid(2));
    vornfarm::CommandLine commandLine;
    if (!commandLine.parse(app.arguments().mid(1))) {
        printLine(stderr, QStringLiteral("vornfarm: %1").arg(commandLine.error()));
        printLine(stderr, vornfarm::CommandLine::usage());
        return kExitBadOptions;
    }
    switch (commandLine.command()) {
    case vornfarm::CommandLine::Command::Help:
        printLine(stdout, vornfarm::CommandLine::usage());
        return kExitOk;
    case vornfarm::CommandLine::Command::Control:
        return runControl(commandLine);
    case vornfarm::CommandLine::Command::ControlHelp:
        printLine(stdout, vornfarm::CommandLine::controlUsage());
        return kExitOk;
    case vornfarm::CommandLine::Command::WriteHosts:
        return writeHosts(commandLine);
    // Only Run goes on to start a farm below.
    case vornfarm::CommandLine::Command::Run:
        break;
    }

    const vornfarm::Options& options = commandLine.options();
    QFile logFile(options.logFile);
    if (!options.logFile.isEmpty()) {
        if (!logFile.open(QIODevice::Append | QIODevice::Text)) {
            printLine(stderr, QStringLiteral("vornfarm: cannot open %1").arg(options.logFile));
            return kExitBadOptions;
        }
        g_logFile = &logFile;
        qInstallMessageHandler(writeToLog);
    }

    vornfarm::OiioImageWriter::install();
    // Made before the farm starts: a signal during start() waits as a byte in the socket and quits
    // the loop once exec() runs.
    vornfarm::SignalWatcher signalWatcher;
    QObject::connect(&signalWatcher, &vornfarm::SignalWatcher::terminationRequested, &app,
                     &QCoreApplication::quit);
    vornfarm::Farm farm(options);
    if (!farm.start()) {
        printLine(stderr, QStringLiteral("vornfarm: %1").arg(farm.errorString()));
        // The exit code tells a calling script which kind of failure it was; kinds without a case
        // of their own share kExitFailed.
        switch (farm.startError()) {
        case vornfarm::Farm::StartError::BadOption:
            return kExitBadOptions;
        case vornfarm::Farm::StartError::Bind:
            return kExitBind;
        case vornfarm::Farm::StartError::InUse:
            return kExitInUse;
        default:
            return kExitFailed;
        }
    }
    // Printed after a successful start and flushed, so a process reading stdout through a pipe
    // sees it at once; the notes go to stderr to keep the two apart.
    printLine(stdout, farm.readyLine());
    for (const QString& note : farm.startNotes())
        printLine(stderr, QStringLiteral("vornfarm: %1").arg(note));
    app.exec();
    farm.stop();
    // logFile is destroyed when main() returns, so messages must stop going to it first.
    qInstallMessageHandler(nullptr);
    return kExitOk;
}
