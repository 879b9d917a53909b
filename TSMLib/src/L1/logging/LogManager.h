#pragma once

#include "util/NonCopyable.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <memory>

namespace logging {

class ILogger;

// Registry of named log levels, each with its loggers in registration order. Registration happens
// on the GUI thread; logging may come from any thread.
class LogManager : public type::NonCopyable
{
public:
    ~LogManager() override;

    static std::shared_ptr<LogManager> instance();

    static void addLogger(const QString& level, const std::shared_ptr<ILogger>& logger);
    static void log(const QString& level, const QString& message, const QString& sourceFile,
                    int line);
    // Logs at the default level, "VERBOSE".
    static void logDefault(const QString& message, const QString& sourceFile, int line);
    // While disabled every log call returns at once.
    static void setDisabled(bool disabled);

    // Routes Qt's own messages into the levels, dropping known noise.
    static void qtMessageHandler(QtMsgType type, const QMessageLogContext& context,
                                 const QString& message);

    void registerLogger(const QString& level, const std::shared_ptr<ILogger>& logger);

private:
    LogManager();
    void write(const QString& level, const QString& message, const QString& sourceFile, int line);

    QMap<QString, QList<std::shared_ptr<ILogger>>> m_loggers;
    // Guards m_loggers: a registration may meet a log call of another thread.
    QMutex m_loggersMutex;
    QString m_defaultLevel;
    std::atomic<bool> m_disabled{false};
};

} // namespace logging
