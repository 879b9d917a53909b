#pragma once

#include "cache/ICacheable.h"
#include "model/JobHistory.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <mutex>

class VnCommand;
class VnLogList;

namespace type {
class VornJob;
}

namespace cache::pack {

class TextFileCacheable;

// The standard output or standard error of every instance of one job, as the supervisor holds
// it: kept in memory and in a private temporary file per instance, fetched again only when the
// supervisor reports more than the entry holds, and cut per work by the worker's "got work" and
// "requesting work for" lines. Every operation holds the entry's own lock and hands out copies,
// so the GUI thread and a pool task may use one entry at once.
class LogCacheable : public ICacheable
{
public:
    enum Stream { StandardOutput = 0, StandardError = 1 };

    // A section of an instance's text: where one work's lines lie.
    struct Section
    {
        int start = 0;
        int length = 0;
    };

    // Loads at once: the first load always fetches.
    LogCacheable(std::shared_ptr<const type::VornJob> job, const model::JobHistory& history,
                 int stream);
    ~LogCacheable() override;

    // One size-only request; whole logs only when an instance grew or is new.
    void load() override;
    // Drops the text held in memory; the files stay and refill it without a request.
    void unload() override;

    QStringList getInstanceLog(int instanceId);
    QStringList getWorkLog(const QString& workName, int instanceId);
    void setHistory(const model::JobHistory& history);

    // "%1/vorn_%2.%3": the folder, "<job>.<instance>", "out" or "err".
    QString instanceFilePath(int instanceId) const;

    static QString cacheCategory();

private:
    void loadLocked();
    void checkLogSizes();
    int buildLogCommand(VnCommand& command);
    void addInstances(VnCommand& command) const;
    void initWorkLogs();
    void loadInstanceLogs(const VnLogList& logs);
    void indexWorkSections(int instanceId, const QString& header, const QString& log);
    bool request(VnCommand& command, VnLogList& logs) const;

    mutable std::mutex m_mutex;
    QMap<int, QStringList> m_instanceLines;
    std::shared_ptr<const type::VornJob> m_job;
    model::JobHistory m_history;
    QTemporaryDir m_tempDir;
    QMap<int, std::shared_ptr<TextFileCacheable>> m_instanceFiles;
    QMap<int, qint64> m_logSizes;
    QMap<QString, QMap<int, Section>> m_workLogs;
    int m_stream = StandardOutput;
    bool m_needsReload = true;
};

} // namespace cache::pack
