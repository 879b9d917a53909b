/*
 * Feeds saved input files to the fuzz entry functions as an ordinary Qt test. The data method
 * turns the files of six folders under one root into rows, with the folder name as the target. For
 * each row the replay method loads the file and picks the entry function by that name. A row
 * passes when the function returns 0.
 */
#include "FuzzTargets.h"

#include <QtTest>

// Replays every seed and every saved finding through the fuzzers' entry functions, so a
// decoder regression shows up in the normal build without a fuzzer.
class TestCorpusReplay : public QObject
{
    Q_OBJECT

private slots:
    void replay_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("path");
        const QDir root(qEnvironmentVariable("VORNUI_CORPUS_DIR"));
        QVERIFY2(root.exists(), "VORNUI_CORPUS_DIR names no folder");
        int files = 0;
        // The names are both the folders to read and the strings replay() compares. A name added
        // only here would fall through to its last branch and run as a UDP datagram.
        for (const QString& target :
             {QStringLiteral("message"), QStringLiteral("text"), QStringLiteral("tcp"),
              QStringLiteral("udp"), QStringLiteral("records"), QStringLiteral("proxy")}) {
            QDirIterator it(root.filePath(target), QDir::Files);
            while (it.hasNext()) {
                const QString path = it.next();
                QTest::newRow(qPrintable(target + "/" + QFileInfo(path).fileName()))
                    << target << path;
                ++files;
            }
        }
        // A target folder that is absent just yields no files, so this total is what notices a
        // missing corpus. It is a sum over the six folders, not a minimum for each.
        QVERIFY2(files >= 20, "the seed corpus is missing");
    }

    void replay()
    {
        QFETCH(QString, target);
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
        const size_t size = size_t(bytes.size());
        if (target == "message")
            QCOMPARE(vornfuzz::fuzzMessage(data, size), 0);
        else if (target == "text")
            QCOMPARE(vornfuzz::fuzzTextForm(data, size), 0);
        else if (target == "records")
            QCOMPARE(vornfuzz::fuzzRecordStream(data, size), 0);
        else if (target == "proxy")
            QCOMPARE(vornfuzz::fuzzProxyFeed(data, size), 0);
        else if (target == "tcp")
            QCOMPARE(vornfuzz::fuzzTcpFrame(data, size), 0);
        else
            QCOMPARE(vornfuzz::fuzzUdpDatagram(data, size), 0);
    }
};

QTEST_APPLESS_MAIN(TestCorpusReplay)
#include "tst_corpusreplay.moc"
