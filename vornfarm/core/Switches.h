#pragma once

#include <QMap>
#include <QReadWriteLock>
#include <QString>
#include <QStringList>

namespace vornfarm {

// The farm's run-time switches: misbehaviour on demand for tests. Set at start, in-process, or
// over the wire (tag 9000); read by the servers on every request. Thread-safe.
class Switches
{
public:
    enum class Fault {
        None,
        Blank,
        Mismatch,
        Truncate,
        BadVersion,
        ZeroLength,
        BadZlib,
        Close,
        Silent
    };
    enum class PingContent { Intro, OldError, None };
    enum class WorkerMode { Normal, Silent, Short, Refuse, Tag4 };

    static constexpr int kDefaultSupervisorFlags = 0x40000; // centralized preferences off
    static constexpr int kDiscoveryTag = 401;
    static constexpr int kDefaultIdleTimeoutMs = 20000;

    // Stores a switch when key and value are valid; an empty value restores the default.
    bool set(const QString& key, const QString& value);
    static bool isValid(const QString& key, const QString& value);
    // Why a value is refused, or an empty text.
    static QString problem(const QString& key, const QString& value);
    // One line per switch: key, values, default and what it does.
    static QStringList catalogue();
    QMap<QString, QString> all() const;

    int replyVersion() const;
    // The reply tag forced for a request tag (its own switch before "*"), or -1.
    int forcedReplyTag(int requestTag) const;
    QString redirectHost() const;
    int delayMs(int requestTag) const;
    Fault fault(int requestTag) const;
    int maxConnections() const; // 0: no limit
    int idleTimeoutMs() const;
    qint64 requestBudget() const;
    int isAdminOverride() const; // -1: from the users table
    int supervisorFlags() const;
    QString versionText() const;
    PingContent pingContent() const;
    WorkerMode workerMode(const QString& worker) const;
    int discoveryReplyTag() const;
    QString discoveryDomain() const; // empty: the farm's domain
    bool schedulerPaused() const;

private:
    QString value(const QString& key) const;
    QString perTag(const QString& prefix, int tag) const;

    mutable QReadWriteLock m_lock;
    QMap<QString, QString> m_values;
};

} // namespace vornfarm
