#pragma once

#include "Options.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace vornfarm {

// The farm's command line: the run options, and the "ctl" subcommand.
class CommandLine
{
public:
    enum class Command { Run, Control, ControlHelp, WriteHosts, Help };

    // Arguments without the program name. False with error() for anything malformed.
    bool parse(const QStringList& arguments);

    Command command() const { return m_command; }
    const Options& options() const { return m_options; }
    QString writeHostsPath() const { return m_writeHostsPath; }
    quint16 controlPort() const { return m_controlPort; }
    const QMap<QString, QString>& controlChanges() const { return m_controlChanges; }
    QString error() const { return m_error; }

    static QString usage();
    // The switches and actions ctl sends, each with its default.
    static QString controlUsage();

private:
    bool parseRun(const QStringList& arguments);
    bool parseControl(const QStringList& arguments);
    bool fail(const QString& text);

    Command m_command = Command::Run;
    Options m_options;
    QString m_writeHostsPath;
    quint16 m_controlPort = 0;
    QMap<QString, QString> m_controlChanges;
    QString m_error;
};

} // namespace vornfarm
