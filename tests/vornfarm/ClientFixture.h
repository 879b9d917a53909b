#pragma once

// The client library's request functions against an in-process farm, over loopback only.
#include "FarmFixture.h"

#include "../vnapi/StdoutCapture.h"

#include "RecordFields.h"

#include "VnClient.h"
#include "VnCommand.h"
#include "VnConnection.h"
#include "VnJob.h"
#include "VnRequests.h"
#include "VnResult.h"
#include "VnUser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace farmtest {

inline void skipSleep(int) {}

// Aims the client library at one farm and nowhere else: a vn.conf with the farm's ports and no
// farm domain (so nothing can fall through to discovery), the supervisor host override, private
// folders for its files, discovery aimed at loopback all the same, and no random waits.
class LoopbackClient
{
public:
    void attach(const vornfarm::Farm& farm, const QByteArray& extraConfig = QByteArray())
    {
        QVERIFY(m_configDir.isValid() && m_runtimeDir.isValid());
        qunsetenv("VN_SUPERVISOR");
        qunsetenv("VN_DOMAIN");
        qputenv("VN_CONFIG_DIR", QFile::encodeName(m_configDir.path()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtimeDir.path()));
        writeConfig(farm, extraConfig);
        vn_set_supervisor_host_override("127.0.0.1");
        vn_set_client_timeout(10000);
        VnConnection::setBroadcastTargetForTests(VnAddress(VnString("127.0.0.1")));
        VnClient::setSleepFunction(skipSleep);
    }

    void writeConfig(const vornfarm::Farm& farm, const QByteArray& extraConfig = QByteArray())
    {
        writePorts(farm.ports().supervisor, farm.ports().worker, extraConfig);
    }

    void writePorts(int supervisorPort, int workerPort,
                    const QByteArray& extraConfig = QByteArray())
    {
        QFile file(QDir(m_configDir.path()).filePath("vn.conf"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("supervisor_port = " + QByteArray::number(supervisorPort) +
                   "\nworker_port = " + QByteArray::number(workerPort) + "\n" + extraConfig);
    }

    void detach()
    {
        vn_set_supervisor_host_override(VnString());
        vn_set_client_timeout(0);
        VnConnection::setBroadcastTargetForTests(VnAddress());
        VnClient::setSleepFunction(nullptr);
    }

private:
    QTemporaryDir m_configDir;
    QTemporaryDir m_runtimeDir;
};

// What a call wrote to standard error and to the library log (standard output).
struct Output
{
    QByteArray errors;
    QByteArray log;

    // The library log's "ERROR:" lines without their "[time] host[thread]: " prefix.
    QList<QByteArray> logErrors() const
    {
        QList<QByteArray> lines;
        for (const QByteArray& line : log.split('\n')) {
            const int end = line.indexOf("]: ");
            const QByteArray bare = end >= 0 ? line.mid(end + 3) : line;
            if (bare.startsWith("ERROR:"))
                lines.append(bare);
        }
        return lines;
    }
};

template<class Call> Output outputOf(Call call)
{
    StdoutCapture errors(2);
    StdoutCapture log(1);
    call();
    Output output;
    output.log = log.finish();
    output.errors = errors.finish();
    return output;
}

inline QString me()
{
    return QString::fromUtf8(text(vn_user_name()));
}

// A job as a submission sends it: name, owner and the names of its agenda items.
inline VnJob newJob(const char* name, const QStringList& frames = {}, const char* owner = "")
{
    VnJob job;
    job.setName(name);
    job.setPriority(100);
    vornfarm::RecordFields::assign(job, 5, VnString(owner));
    for (const QString& frame : frames) {
        auto* item = new VnWork;
        vornfarm::RecordFields::assign(*item, 1, VnString(frame));
        job.agenda().append(item);
    }
    return job;
}

inline VnCommand commandOn(const QList<int>& ids)
{
    VnCommand command;
    for (int id : ids)
        command.jobIdList().append(new VnJobId(id));
    return command;
}

inline QList<int> idsOf(const VnJobIdList& list)
{
    QList<int> ids;
    for (const VnJobId* id : list)
        ids.append(id->id());
    return ids;
}

// Submits the jobs over the wire as user (tag 200) and returns the new ids, from the result
// or, from an older supervisor, the id list.
inline QList<int> submit(quint16 port, const QList<VnJob>& jobs, const QString& user = me())
{
    VnJobList list;
    for (const VnJob& job : jobs)
        list.append(new VnJob(job));
    const QByteArray name = user.toUtf8();
    const ClientResult result = clientExchange(port, requestPayload(200, &list, name.constData()));
    VnPack* content = result.reply ? result.reply->content() : nullptr;
    if (const auto* reply = dynamic_cast<VnResult*>(content))
        return idsOf(reply->jobIdList());
    if (const auto* ids = dynamic_cast<VnJobIdList*>(content))
        return idsOf(*ids);
    return {};
}

} // namespace farmtest
