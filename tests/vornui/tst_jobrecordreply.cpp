#include "../vornfarm/ClientFixture.h"
#include "../vornfarm/FarmFixture.h"

#include "Farm.h"
#include "Model.h"

#include "supervisor/JobRecordReply.h"
#include "supervisor/RecordConversion.h"
#include "supervisor/record/RecordStream.h"
#include "ui/VornUIMainWindow.h"

#include "VnJob.h"
#include "VnMessage.h"
#include "VnQuery.h"
#include "VnRequests.h"

#include <QRandomGenerator>
#include <QReadLocker>
#include <QtTest>

namespace {

using Records = QVector<std::shared_ptr<type::VornJob>>;

QByteArray bodyOf(const type::VornJob& job)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    type::stream::writeJobBody(out, job);
    return bytes;
}

QByteArray replyBytes(const QList<VnJob>& jobs, int tag = 0)
{
    auto* list = new VnJobList;
    for (const VnJob& job : jobs)
        list->append(new VnJob(job));
    VnMessage message(tag);
    message.setContent(list);
    message.encode();
    return QByteArray(message.data(), message.size());
}

// The client library's path: the reply decoded into its job list, each job converted. False
// where the library's list request would fail.
bool throughLibrary(const QByteArray& bytes, Records& records)
{
    VnMessage reply;
    reply.decode(bytes.constData(), bytes.size());
    auto* list = dynamic_cast<VnJobList*>(reply.content());
    if (!list || list->classId() != reply.contentType())
        return false;
    for (const VnJob* job : *list)
        records.append(util::toVornJob(job));
    return true;
}

bool direct(const QByteArray& bytes, Records& records)
{
    util::JobRecordReply reply;
    reply.decode(bytes.constData(), bytes.size());
    if (!reply.hasJobList() || reply.contentType() != VnJobList::kClassId)
        return false;
    records = reply.records();
    return true;
}

void compareBothPaths(const QByteArray& bytes)
{
    Records expected;
    Records actual;
    const bool libraryRead = throughLibrary(bytes, expected);
    QCOMPARE(direct(bytes, actual), libraryRead);
    QCOMPARE(actual.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QVERIFY(actual.at(i));
        if (bodyOf(*actual.at(i)) != bodyOf(*expected.at(i)))
            QFAIL(qPrintable(QStringLiteral("record %1 of %2 differs (job %3)")
                                 .arg(i)
                                 .arg(expected.size())
                                 .arg(expected.at(i)->numericId)));
    }
}

QString pick(QRandomGenerator& random, const QStringList& choices)
{
    return choices.at(int(random.bounded(choices.size())));
}

// A job with random values in the fields the records hold, some left out, some empty.
VnJob randomJob(QRandomGenerator& random)
{
    const QStringList texts{"",         "ann",        "render farm", "/render",  "linux,gpu",
                            " a , b ,", "x=1,y=2,=3", "reason.",     "ünïcødé.", "1-240"};
    const QStringList textKeys{"user",         "name",         "cluster",      "requirements",
                               "reservations", "restrictions", "groups",       "hosts",
                               "prototype",    "reason",       "omit_hosts",   "omit_groups",
                               "range",        "prod_show",    "prod_shot",    "prod_seq",
                               "prod_client",  "prod_dept",    "prod_custom1", "prod_custom3",
                               "prod_custom5", "label",        "notes"};
    const QStringList intKeys{"id", "priority", "pgrp", "cpus", "max_cpus", "todo", "pid"};
    QString text;
    for (const QString& key : textKeys) {
        if (random.bounded(4) != 0)
            text += QStringLiteral("<%1>%2</%1>\n").arg(key, pick(random, texts).toHtmlEscaped());
    }
    for (const QString& key : intKeys) {
        if (random.bounded(4) != 0)
            text += QStringLiteral("<%1>%2</%1>\n").arg(key).arg(random.bounded(-5, 5000));
    }
    const auto object = [&](const QString& key, const QString& type, const QString& body) {
        if (random.bounded(4) != 0)
            text += QStringLiteral("<%1>\n<object type = '%2'>\n%3</object>\n</%1>\n")
                        .arg(key, type, body);
    };
    object(QStringLiteral("status"), QStringLiteral("status"),
           QStringLiteral("<value>%1</value>\n").arg(pick(random, {"336", "16", "4", "0", "9"})));
    for (const QString& key : {"todo_tally", "cpus_tally"}) {
        QString counts;
        for (const QString& count : {"running", "complete", "pending", "failed", "blocked"})
            counts += QStringLiteral("<%1>%2</%1>\n").arg(count).arg(random.bounded(50));
        object(key, QStringLiteral("status_tally"), counts);
    }
    for (const QString& key : {"time_submit", "time_start", "time_complete", "last_update", "eta"})
        object(key, QStringLiteral("time"),
               QStringLiteral("<value>%1</value>\n")
                   .arg(random.bounded(3) == 0 ? 0 : 1700000000 + random.bounded(1000000)));
    if (random.bounded(3) == 0)
        text += QStringLiteral("<data>{'scene': 'a.mb', 'range': '1-10'}</data>\n");
    VnJob job;
    job.decodeFromText(VnString(text.toUtf8().constData()));
    for (int i = 0, n = int(random.bounded(3)); i < n; ++i) {
        job.agenda().append(new VnWork);
        job.subjobs().append(new VnSubjob);
    }
    if (random.bounded(4) == 0)
        job.callbacks().append(new VnCallback);
    return job;
}

} // namespace

// The job-list reply decoded straight into records gives what the client library's decoding
// and the conversion of its jobs give.
class TestJobRecordReply : public QObject
{
    Q_OBJECT

private slots:
    void randomReplies()
    {
        QRandomGenerator random(20261217);
        for (int round = 0; round < 40; ++round) {
            QList<VnJob> jobs;
            for (int i = 0, n = int(random.bounded(0, 12)); i < n; ++i)
                jobs.append(randomJob(random));
            const QByteArray bytes = replyBytes(jobs);
            compareBothPaths(bytes);
            if (QTest::currentTestFailed())
                return;
            // Damaged on the way: bytes changed, and cut short.
            for (int damage = 0; damage < 20 && bytes.size() > 8; ++damage) {
                QByteArray broken = bytes;
                for (int flips = 0, n = int(random.bounded(1, 4)); flips < n; ++flips)
                    broken[int(random.bounded(4, broken.size()))] = char(random.bounded(256));
                if (damage % 4 == 0)
                    broken.truncate(int(random.bounded(4, broken.size())));
                compareBothPaths(broken);
                if (QTest::currentTestFailed())
                    return;
            }
        }
    }

    // Other content (an error's text, a redirect) is no job list on either path.
    void otherContentIsNoJobList()
    {
        VnMessage message(4);
        message.setContent(new VnJob);
        message.encode();
        compareBothPaths(QByteArray(message.data(), message.size()));
        compareBothPaths(replyBytes({}));
    }

    void demoFarmJobs()
    {
        vornfarm::Options options = farmtest::testOptions();
        options.seed = vornfarm::Options::Seed::Demo;
        const auto farm = farmtest::startFarm(options);
        QVERIFY(farm->isRunning());
        QList<VnJob> jobs;
        {
            QReadLocker locker(&farm->model().lock());
            for (const auto& entry : farm->model().jobs())
                jobs.append(entry.second);
        }
        QVERIFY(jobs.size() >= 30);
        compareBothPaths(replyBytes(jobs));

        // Over the wire, with the job list's fields: the same jobs as the library's request.
        farmtest::LoopbackClient client;
        client.attach(*farm);
        VnQuery query;
        for (const QString& field : ui::VornUIMainWindow::jobQueryFields())
            query.fieldList().append(new VnField(VnString(field.toUtf8().constData())));
        Records direct;
        QVERIFY(util::JobRecordReply::request(query, direct));
        VnJobList library;
        QVERIFY(vn_request_jobs(query, library));
        QCOMPARE(direct.size(), library.count());
        for (int i = 0; i < direct.size(); ++i) {
            QCOMPARE(direct.at(i)->numericId, int(library.at(i)->id()));
            QCOMPARE(direct.at(i)->name, util::toVornJob(library.at(i))->name);
        }
    }
};

QTEST_GUILESS_MAIN(TestJobRecordReply)
#include "tst_jobrecordreply.moc"
