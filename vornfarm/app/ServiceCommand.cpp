/*
 * Carries out the service subcommands and turns each result into an exit code. runServiceCommand()
 * checks the shape of the arguments and hands over to install(), boot() or the directory's
 * uninstall; complain() prints the reason on stderr and passes the code through, so a failure is
 * reported and returned in one expression. ServiceDirectory keeps what is installed, and boot()
 * starts services from it through the pid-file backend.
 */
#include "ServiceCommand.h"

#include "CommandLine.h"

#include "platform/PidFileServiceBackend.h"
#include "platform/ServiceDirectory.h"

#include <QCoreApplication>

#include <cstdio>

namespace vornfarm {

namespace {

enum ExitCode { kExitOk = 0, kExitFailed = 1, kExitBadOptions = 2 };

const QStringList ROLES = {QStringLiteral("supervisor"), QStringLiteral("worker")};

int complain(const QString& text, int code)
{
    std::fprintf(stderr, "vornfarm service: %s\n", qPrintable(text));
    return code;
}

QString serviceName(const QString& role)
{
    return QStringLiteral("vorn%1").arg(role);
}

int install(const platform::ServiceDirectory& directory, const QString& role,
            const QStringList& extra)
{
    // The role goes in front of the extra arguments, and the same list is both checked and stored.
    const QStringList options = QStringList{QStringLiteral("--role"), role} + extra;
    // A service that cannot start is refused now, not at its first start.
    CommandLine check;
    if (!check.parse(options) || check.command() != CommandLine::Command::Run)
        return complain(check.error().isEmpty() ? QStringLiteral("a service runs the farm")
                                                : check.error(),
                        kExitBadOptions);
    // The program's path is added only now, as parse() takes the arguments without it.
    const QStringList commandLine = QStringList{QCoreApplication::applicationFilePath()} + options;
    QString error;
    if (!directory.install(serviceName(role), commandLine, &error))
        return complain(error, kExitFailed);
    return kExitOk;
}

int boot(const platform::ServiceDirectory& directory)
{
    platform::PidFileServiceBackend backend(directory);
    int code = kExitOk;
    for (const QString& service : directory.autoStartServices()) {
        // One failed start does not keep the rest from being tried; it only turns the exit code
        // into 1.
        if (!backend.start(service))
            code = complain(QStringLiteral("%1 did not start").arg(service), kExitFailed);
    }
    return code;
}

} // namespace

int runServiceCommand(const QStringList& arguments)
{
    const platform::ServiceDirectory directory;
    const QString command = arguments.value(0);
    if (command == QLatin1String("boot") && arguments.size() == 1)
        return boot(directory);
    // value() gives an empty string for a missing argument, which then fails the role check.
    const QString role = arguments.value(1);
    if (!ROLES.contains(role))
        return complain(QStringLiteral("expected install|uninstall supervisor|worker, or boot"),
                        kExitBadOptions);
    if (command == QLatin1String("uninstall") && arguments.size() == 2) {
        if (!directory.uninstall(serviceName(role)))
            return complain(QStringLiteral("%1 is not installed").arg(serviceName(role)),
                            kExitFailed);
        return kExitOk;
    }
    if (command == QLatin1String("install")) {
        QStringList extra = arguments.mid(2);
        if (!extra.isEmpty() && extra.first() != QLatin1String("--"))
            return complain(QStringLiteral("arguments for the service follow \"--\""),
                            kExitBadOptions);
        // mid(1) drops the "--": after "install worker -- a b" the service gets a and b, and
        // without extras the list stays empty.
        return install(directory, role, extra.mid(1));
    }
    return complain(QStringLiteral("unknown service command %1").arg(command), kExitBadOptions);
}

} // namespace vornfarm
