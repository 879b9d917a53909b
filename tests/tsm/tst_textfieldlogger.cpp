/*
 * Tests the logger that writes lines into a QTextEdit, reading them back as the pane's plain text.
 * Each slot builds its own pane and logger, so the order of the slots does not matter. A line from
 * another thread or to a disabled logger is dropped silently, while a missing pane raises
 * AssertionFailureError, both at construction and at a later log call.
 */
#include "logging/pack/TextFieldLogger.h"
#include "util/AssertionFailureError.h"
#include "util/Constants.h"

#include <QRegularExpression>
#include <QScrollBar>
#include <QTextEdit>
#include <QThread>
#include <QtTest>

#include <memory>

class TestTextFieldLogger : public QObject
{
    Q_OBJECT

private slots:
    void lineFormat_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("pattern");
        // INFO is the level without a tag; the other levels tested put theirs between the time and
        // the message.
        QTest::newRow("INFO: time, two blanks, message") << LOG_LEVEL_INFO << "job started"
                                                         << "^\\d\\d:\\d\\d:\\d\\d  job started$";
        QTest::newRow("PLUGIN: level between dashes")
            << "PLUGIN"
            << "hello from python"
            << "^\\d\\d:\\d\\d:\\d\\d  -- PLUGIN --: hello from python$";
        QTest::newRow("WARNING") << LOG_LEVEL_WARNING << "careful"
                                 << "^\\d\\d:\\d\\d:\\d\\d  -- WARNING --: careful$";
        // QTextEdit can interpret HTML. If the message were inserted as markup, the tags would
        // vanish from the plain text and "&amp;" would shrink to "&".
        QTest::newRow("markup stays text")
            << LOG_LEVEL_INFO << "<b>job</b> &amp; <img src=x>"
            << "^\\d\\d:\\d\\d:\\d\\d  <b>job</b> &amp; <img src=x>$";
    }

    void lineFormat()
    {
        QFETCH(QString, level);
        QFETCH(QString, message);
        QFETCH(QString, pattern);
        QTextEdit pane;
        logging::pack::TextFieldLogger logger(&pane);
        logger.log(level, message, "x.cpp", 1);
        const QString text = pane.toPlainText();
        QVERIFY2(QRegularExpression(pattern).match(text).hasMatch(), qPrintable(text));
    }

    void eachLineIsAParagraphAndScrolledTo()
    {
        QTextEdit pane;
        // Small enough that 50 lines overflow; the pane is then shown so that its layout and
        // scroll range are real.
        pane.resize(200, 60);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        logging::pack::TextFieldLogger logger(&pane);
        for (int i = 0; i < 50; ++i)
            logger.log(LOG_LEVEL_INFO, QStringLiteral("line %1").arg(i), "x.cpp", i);
        // Exactly 50: the first line has to fill the block an empty document already has, or there
        // would be 51.
        QCOMPARE(pane.document()->blockCount(), 50);
        QVERIFY(pane.toPlainText().endsWith(QStringLiteral("  line 49")));
        QScrollBar* bar = pane.verticalScrollBar();
        // Without a scroll range the next comparison would be 0 against 0 and prove nothing.
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
    }

    void linesFromOtherThreadsAreDropped()
    {
        QTextEdit pane;
        logging::pack::TextFieldLogger logger(&pane);
        std::unique_ptr<QThread> worker(QThread::create(
            [&logger] { logger.log(LOG_LEVEL_INFO, "from a pool task", "x.cpp", 1); }));
        worker->start();
        // The lambda holds the logger by reference, so the thread must finish before the logger
        // goes out of scope.
        QVERIFY(worker->wait(10000));
        QVERIFY(pane.toPlainText().isEmpty());
        // The same logger still works here: the thread is judged at each call, and a dropped line
        // does not switch it off.
        logger.log(LOG_LEVEL_INFO, "from the gui thread", "x.cpp", 1);
        QVERIFY(pane.toPlainText().endsWith(QStringLiteral("from the gui thread")));
    }

    void disabledDropsLines()
    {
        QTextEdit pane;
        logging::pack::TextFieldLogger logger(&pane);
        logger.setDisabled(true);
        logger.log(LOG_LEVEL_INFO, "hidden", "x.cpp", 1);
        QVERIFY(pane.toPlainText().isEmpty());
        logger.setDisabled(false);
        logger.log(LOG_LEVEL_INFO, "shown", "x.cpp", 1);
        QVERIFY(pane.toPlainText().endsWith(QStringLiteral("shown")));
    }

    void missingPaneFailsChecks()
    {
        try {
            logging::pack::TextFieldLogger logger(nullptr);
            // QFAIL records the failure and returns from the slot; it throws nothing, so the
            // handler below does not swallow it.
            QFAIL("no exception");
        } catch (const exception::AssertionFailureError& error) {
            QCOMPARE(error.message(), QStringLiteral("Invalid text field passed to TextFieldLog"));
        }

        // On the heap so that it can be deleted while the logger lives. The logger has to notice
        // this by itself, since a plain pointer would dangle, and its destructor also runs without
        // the pane.
        auto* pane = new QTextEdit;
        logging::pack::TextFieldLogger logger(pane);
        delete pane;
        try {
            logger.log(LOG_LEVEL_INFO, "into nothing", "x.cpp", 1);
            QFAIL("no exception");
        } catch (const exception::AssertionFailureError& error) {
            QCOMPARE(error.message(), QStringLiteral("Invalid text field used in TextFieldLog"));
        }
    }
};

QTEST_MAIN(TestTextFieldLogger)
#include "tst_textfieldlogger.moc"
