/*
 * Checks how job logs are located, read and joined, and how the history, duty and log records
 * encode. initTestCase writes a small log tree to a temporary folder, which the reading tests use
 * without changing it. A command carries agenda items, jobs and "pos" and "len" filters;
 * vn_read_logs_from_directory turns it into a list of VnLog entries. For an agenda item it uses
 * the map file to find the instance and cuts the item's sections out of that log; for a job it
 * reads a byte range. The join limit is global, so the test that changes it sets it back.
 */
#include "WireBuilder.h"

#include "VnDuty.h"
#include "VnHistory.h"
#include "VnLimits.h"
#include "VnLogDirectory.h"

#include <QtTest>

namespace {

QByteArray text(const VnString& s)
{
    return QByteArray(s.constData(), s.length());
}

// An agenda item as a command names it (the record is only ever filled from the wire).
VnWorkId* workItem(int32_t jobId, const char* name)
{
    auto* work = new VnWorkId;
    const QByteArray bytes = WireBuilder().int32Field(1, jobId).stringField(2, name).message();
    work->decode(bytes.constData(), bytes.size());
    return work;
}

// An instance of -1 stands for the whole job.
VnJobId* jobItem(int32_t jobId, int32_t subId)
{
    auto* job = new VnJobId(jobId);
    job->setSubId(subId);
    return job;
}

// Output of two agenda items run in turn, with 0010 appearing twice. The last header has no blank
// after the colon and must be recognised all the same. The preamble before the first header
// belongs to no item.
const char kStdout2[] = "preamble\n"
                        "got work: 1000:0010 - start\n"
                        "render 10\n"
                        "got work: 1000:0020 - start\n"
                        "render 20\n"
                        "got work:1000:0010 - again\n"
                        "render 10 again\n";

} // namespace

class TestVnLogs : public QObject
{
    Q_OBJECT

private:
    // Holds the log tree for the whole run; the folder is removed along with the test object.
    QTemporaryDir m_root;

    VnString root() const { return VnString(m_root.path()); }

    // Creates missing parent folders first, because opening a file does not. A failing QVERIFY
    // leaves only this helper and not its caller, but the test is still marked as failed. The file
    // is flushed and closed when it goes out of scope.
    void write(const QString& relative, const QByteArray& content)
    {
        const QString path = m_root.filePath(relative);
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

private slots:
    // Runs once before the other tests. In the map the second column is the instance and the
    // fourth the item's name, so 0010 ran in instance 2 and 0020 in instance 3, for which no log
    // is written.
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // Job 1000: a map file (with a carriage return and a short line) and two
        // instance logs.
        write("job/1000/1000/1000.map", "a\tb\n"
                                        "x\t2\tstarted\t0010\r\n"
                                        "x\t3\tstarted\t0020\n");
        write("job/1000/1000/1000_2.out", kStdout2);
        write("job/1000/1000/1000_0.out", "0123456789abcdef");
        write("job/1000/1000/1000.hst", "history");
    }

    // Jobs are grouped in folders named after the job number rounded down to a full thousand:
    // 12345 goes to 12000 and 999 to 0.
    void paths_data()
    {
        QTest::addColumn<int>("jobId");
        QTest::addColumn<int>("subId");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("file");
        QTest::newRow("below a thousand") << 999 << 0 << 1 << "job/0/999/999_0.out";
        QTest::newRow("a thousand") << 1000 << 2 << 1 << "job/1000/1000/1000_2.out";
        QTest::newRow("standard error") << 12345 << 1 << 2 << "job/12000/12345/12345_1.err";
        // History, map and mail exist once per job, so the instance is left out of their names
        // whatever is passed. The other types put it after an underscore.
        QTest::newRow("history has no instance") << 1000 << 2 << 8 << "job/1000/1000/1000.hst";
        QTest::newRow("map") << 1000 << -1 << 15 << "job/1000/1000/1000.map";
        QTest::newRow("mail") << 7 << 0 << 14 << "job/0/7/7.mail";
        QTest::newRow("status") << 7 << 0 << 3 << "job/0/7/7_0.sts";
        // A type without a known extension still gives a path, ending in the bare dot.
        QTest::newRow("unknown type") << 7 << 0 << 5 << "job/0/7/7_0.";
    }

    void paths()
    {
        QFETCH(int, jobId);
        QFETCH(int, subId);
        QFETCH(int, type);
        QFETCH(QString, file);
        QCOMPARE(QString(vn_job_log_file("R", jobId, subId, type).constData()), "R/" + file);
    }

    // An empty command gives false. Job 5 has no folder and changes nothing; adding job 1000 to
    // the same command is enough, so one job with a folder suffices.
    void directoryExists()
    {
        VnCommand command;
        QVERIFY(!vn_log_directory_exists(root(), command));
        command.jobIdList().append(new VnJobId(5));
        QVERIFY(!vn_log_directory_exists(root(), command));
        command.jobIdList().append(new VnJobId(1000));
        QVERIFY(vn_log_directory_exists(root(), command));
    }

    void agendaItemSections()
    {
        VnCommand command;
        command.workIdList().append(workItem(1000, "0010"));
        command.workIdList().append(workItem(1000, "")); // no name: no log
        command.workIdList().append(workItem(1000, "0020"));
        command.workIdList().append(workItem(1000, "0099"));
        // For an agenda item "pos" is reported back in the log but does not shorten its text: the
        // data below still starts at the item's first header.
        command.filterList().append(new VnFilter("pos", "12"));
        VnLogList logs;
        vn_read_logs_from_directory(logs, root(), command, VnLog::StandardOutput);
        // Four items give three logs, since the one without a name is dropped. The rest keep the
        // order of the command.
        QCOMPARE(logs.count(), 3);

        const VnLog& first = *logs.at(0);
        QCOMPARE(first.jobId(), 1000);
        QCOMPARE(first.subId(), 2);
        QCOMPARE(text(first.workName()), QByteArray("0010"));
        QCOMPARE(first.type(), 1);
        QCOMPARE(first.pos(), 12);
        // The full size is that of the whole instance file and not of the item's sections. The 1
        // takes off the terminating zero that sizeof counts.
        QCOMPARE(first.fullSize(), qint64(sizeof kStdout2 - 1));
        QCOMPARE(text(first.data()), QByteArray("got work: 1000:0010 - start\n"
                                                "render 10\n"
                                                "got work:1000:0010 - again\n"
                                                "render 10 again\n"));
        QVERIFY(first.host().isEmpty());

        // Instance 3 has no log file; 0099 is not in the map.
        QCOMPARE(logs.at(1)->subId(), 3);
        QVERIFY(logs.at(1)->data().isEmpty());
        QCOMPARE(logs.at(1)->fullSize(), qint64(0));
        // An item that is not in the map still gets an entry, with instance -1 and no data, so the
        // caller can see that it was asked for.
        QCOMPARE(logs.at(2)->subId(), -1);
        QVERIFY(logs.at(2)->data().isEmpty());
    }

    void agendaItemLineLimit()
    {
        VnCommand command;
        command.workIdList().append(workItem(1000, "0010"));
        command.filterList().append(new VnFilter("len", "1"));
        command.filterList().append(new VnFilter("len")); // no value: ignored
        // For agenda items "len" counts lines, and the last filter with a value wins over the
        // earlier 1. The three lines run across sections: two from the first and the header of the
        // second.
        command.filterList().append(new VnFilter("len", "3"));
        VnLogList logs;
        vn_read_logs_from_directory(logs, root(), command, VnLog::StandardOutput);
        QCOMPARE(logs.count(), 1);
        QCOMPARE(text(logs.at(0)->data()), QByteArray("got work: 1000:0010 - start\n"
                                                      "render 10\n"
                                                      "got work:1000:0010 - again\n"));
    }

    // For jobs both filters count bytes of the 16-byte file. A negative "pos" counts from the end,
    // so -4 starts at 12 and gives "cdef". One that reaches before the start begins at 0, so -100
    // with a length of 2 gives "01".
    void jobLogRanges_data()
    {
        QTest::addColumn<QString>("pos");
        QTest::addColumn<QString>("len");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("whole") << QString() << QString() << QByteArray("0123456789abcdef");
        QTest::newRow("from 10") << "10" << QString() << QByteArray("abcdef");
        QTest::newRow("from 2, 3 bytes") << "2"
                                         << "3" << QByteArray("234");
        QTest::newRow("last 4") << "-4" << QString() << QByteArray("cdef");
        QTest::newRow("before the start") << "-100"
                                          << "2" << QByteArray("01");
    }

    void jobLogRanges()
    {
        QFETCH(QString, pos);
        QFETCH(QString, len);
        QFETCH(QByteArray, data);
        VnCommand command;
        command.jobIdList().append(jobItem(1000, -1)); // the whole job reads instance 0
        // A filter is added only when the row names one, so the first row covers a command with no
        // filters.
        if (!pos.isEmpty())
            command.filterList().append(new VnFilter("pos", VnString(pos)));
        if (!len.isEmpty())
            command.filterList().append(new VnFilter("len", VnString(len)));
        VnLogList logs;
        vn_read_logs_from_directory(logs, root(), command, VnLog::StandardOutput);
        QCOMPARE(logs.count(), 1);
        QCOMPARE(logs.at(0)->subId(), 0);
        QCOMPARE(text(logs.at(0)->data()), data);
        QCOMPARE(logs.at(0)->fullSize(), qint64(16));
        // pos() repeats the requested position and not the one used: -100 comes back as -100
        // although reading began at 0.
        QCOMPARE(QString::number(logs.at(0)->pos()), pos.isEmpty() ? QString("0") : pos);
    }

    // Agenda items are answered first even though the jobs were added before them. The history is
    // kept per job, so asking for instance 2 still reads the one file.
    void agendaItemsBeforeJobs()
    {
        VnCommand command;
        command.jobIdList().append(jobItem(1000, 2));
        command.jobIdList().append(jobItem(4242, 0)); // no folder: still a log, empty
        command.workIdList().append(workItem(1000, "0020"));
        VnLogList logs;
        vn_read_logs_from_directory(logs, root(), command, VnLog::History);
        QCOMPARE(logs.count(), 3);
        QCOMPARE(text(logs.at(0)->workName()), QByteArray("0020"));
        QCOMPARE(text(logs.at(1)->data()), QByteArray("history"));
        QCOMPARE(logs.at(2)->jobId(), 4242);
        QVERIFY(logs.at(2)->data().isEmpty());
        QCOMPARE(logs.at(2)->fullSize(), qint64(0));
    }

    void historyFieldOrder()
    {
        VnHistory entry;
        QCOMPARE(fieldNumbers(WireBuilder::bodyOf(entry)), (QList<int>{1, 2, 4, 3, 5}));
        QCOMPARE(entry.jobId(), -1);
        // A message may carry a single field. The decoder goes by field number, so the position of
        // field 5 in the encoder's order does not matter.
        const QByteArray bytes = WireBuilder().stringField(5, "0010").message();
        entry.decode(bytes.constData(), bytes.size());
        QCOMPARE(text(entry.workId()), QByteArray("0010"));
    }

    void dutyFieldOrder()
    {
        VnDuty duty;
        QCOMPARE(fieldNumbers(WireBuilder::bodyOf(duty)), (QList<int>{2, 1, 3}));
        // The host is a record inside the duty, so copying the duty has to copy the host's list
        // and the elements in it, not just their pointers.
        duty.host().subjobs().append(new VnSubjob);
        VnDuty copy;
        copy.copy(duty);
        QCOMPARE(copy.host().subjobs().count(), 1);
        QVERIFY(copy.host().subjobs().at(0) != duty.host().subjobs().at(0));
    }

    // Joined pages stop at the join limit: the text is cut there with a note, and later pages
    // add nothing, instead of growing without bound.
    void joinedLogIsCut()
    {
        // A limit of 200 lets two pages of 120 bytes pass it. The setting is shared by all logs,
        // so it has to be put back before the test ends.
        vn_set_log_join_limit(200);
        const QByteArray note = text(VnLog::cutNote(200));
        VnLog log;
        log.appendData(QByteArray(120, 'a').constData());
        QVERIFY(!log.isCut());
        log.appendData(QByteArray(120, 'b').constData());
        QVERIFY(log.isCut());
        // The note takes its space inside the limit. The first page keeps its 120 bytes, the
        // second gets the remaining 80 less the length of the note, and the total is exactly 200.
        QCOMPARE(text(log.data()),
                 QByteArray(120, 'a') + QByteArray(200 - 120 - note.size(), 'b') + note);
        QVERIFY(note.contains("cut") && note.contains("200 bytes"));
        log.appendData("more");
        QCOMPARE(log.data().length(), 200);
        // A copy takes over the cut state, so it also knows that its text is incomplete.
        VnLog copy(log);
        QVERIFY(copy.isCut());
        // Setting 0 selects the default limit; it does not mean a limit of zero bytes or no limit.
        vn_set_log_join_limit(0);
        QCOMPARE(vn_log_join_limit(), kVnDefaultLogJoinLimit);
        // The cast comes before the shift because 1 << 40 would overflow an int.
        vn_set_log_join_limit(int64_t(1) << 40); // never past what a text can hold
        QCOMPARE(vn_log_join_limit(), int64_t(VnString::kMaxLength));
        vn_set_log_join_limit(0);
    }

    void logPieces()
    {
        VnLog log;
        // Pieces are joined as they are, with no separator; the blank between the words belongs to
        // the first piece.
        log.appendData("first ");
        log.appendData("second");
        QCOMPARE(text(log.data()), QByteArray("first second"));
        QVERIFY(!log.isCut());
        // Field 5 is sent before field 4, the one place where this order is not ascending.
        QCOMPARE(fieldNumbers(WireBuilder::bodyOf(log)), (QList<int>{1, 2, 3, 5, 4, 6, 7, 8, 9}));
    }
};

// No application object is needed, since the tests use only files and records.
QTEST_APPLESS_MAIN(TestVnLogs)
#include "tst_vnlogs.moc"
