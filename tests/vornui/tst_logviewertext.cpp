// The log's line index: lines found at the edges of its blocks and of the pieces it is built in,
// little memory for many short lines, and a large log opened while the window goes on answering.
#include "ui/widget/BookmarkText.h"
#include "ui/widget/LogViewerPane.h"
#include "ui/widget/LogViewerText.h"

#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <functional>

using ui::widget::BookmarkText;
using ui::widget::LogViewerText;

namespace {

QStringList allLines(const LogViewerText& text)
{
    QStringList lines;
    for (int index = 0; index < text.lineCount(); ++index)
        lines.append(text.line(index));
    return lines;
}

// Writes a log of count blank lines and a last line "last line".
void writeBlankLog(const QString& path, qint64 count)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray breaks(1 << 20, '\n');
    for (qint64 written = 0; written < count; written += breaks.size())
        QVERIFY(file.write(breaks.constData(), qMin<qint64>(breaks.size(), count - written)) > 0);
    QVERIFY(file.write("last line") == 9);
}

// A text of some pieces of the index: random lines, a line break on the last byte of the first
// piece and a blank line as the first line of the second, a long line across the second edge,
// a run of blank lines longer than a block, CRLF lines and a last line without a break.
struct EdgeFixture
{
    QByteArray bytes;
    QStringList lines;
    QVector<int> needles;
    int longest = 0;

    void add(const QByteArray& line)
    {
        if (line.toLower().contains("needle"))
            needles.append(lines.size());
        longest = qMax(longest, line.size());
        lines.append(QString::fromLatin1(line.endsWith('\r') ? line.chopped(1) : line));
        bytes += line;
        bytes += '\n';
    }

    EdgeFixture()
    {
        const int piece = LogViewerText::kIndexSegmentBytes;
        const int longLine = 3 * LogViewerText::kBlockBytes;
        quint32 seed = 12345;
        const auto random = [&seed](int bound) {
            seed = seed * 1664525u + 1013904223u;
            return int((seed >> 8) % quint32(bound));
        };
        const auto randomLine = [&] {
            QByteArray line(random(200), 'a');
            for (char& c : line)
                c = "abcdefghij klmnopqrstuvwxyz"[random(27)];
            if (random(7) == 0)
                line += "Needle";
            return line;
        };
        bytes.reserve(3 * piece);
        while (bytes.size() + 201 < piece - 1)
            add(randomLine());
        add(QByteArray(piece - 1 - bytes.size(), 'e')); // its break is the piece's last byte
        add(QByteArray());                              // a blank line opens the next piece
        while (bytes.size() + 201 < 2 * piece - longLine / 2)
            add(randomLine());
        add(QByteArray(longLine, 'L') + "needle");
        for (int blank = 0; blank < 3 * LogViewerText::kBlockLines + 1; ++blank)
            add(QByteArray());
        for (int crlf = 0; crlf < 50; ++crlf)
            add(crlf % 2 ? QByteArray("\r") : QByteArray("crlf line\r"));
        while (bytes.size() < 2 * piece + piece / 2)
            add(randomLine());
        // the last line has no line break
        lines.append(QStringLiteral("end needle"));
        needles.append(lines.size() - 1);
        bytes += "end needle";
    }
};

} // namespace

class TestLogViewerText : public QObject
{
    Q_OBJECT

private slots:
    void linesOfShortTexts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << QByteArray() << QStringList({""});
        QTest::newRow("one break") << QByteArray("\n") << QStringList({"", ""});
        QTest::newRow("only breaks") << QByteArray("\n\n\n") << QStringList({"", "", "", ""});
        QTest::newRow("no break at the end") << QByteArray("a\nbc") << QStringList({"a", "bc"});
        QTest::newRow("break at the end") << QByteArray("a\nbc\n") << QStringList({"a", "bc", ""});
        QTest::newRow("CRLF") << QByteArray("a\r\nb\r\n") << QStringList({"a", "b", ""});
        QTest::newRow("blank CRLF") << QByteArray("\r\n\r\n") << QStringList({"", "", ""});
        QTest::newRow("carriage returns inside")
            << QByteArray("a\rb\r\r\nc\r") << QStringList({"a\rb\r", "c"});
        QTest::newRow("UTF-8") << QByteArray("\xc3\xbc\n\xff") << QStringList({"ü", "\uFFFD"});
    }
    void linesOfShortTexts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        const LogViewerText text = LogViewerText::fromBytes(bytes, -1);
        QCOMPARE(allLines(text), lines);
        QCOMPARE(text.line(-1), QString());
        QCOMPARE(text.line(text.lineCount()), QString());
        QCOMPARE(text.linesContaining(QString()).size(), lines.size());
    }

    // Blank lines are the most lines a log of a given size can have.
    void blankLinesNeedLittleIndex()
    {
        const int count = 1 << 22;
        QByteArray bytes(count, '\n');
        bytes += "Error at the end";
        const LogViewerText text = LogViewerText::fromBytes(bytes, -1);
        QCOMPARE(text.lineCount(), count + 1);
        QVERIFY2(text.indexBytes() <= text.lineCount(),
                 qPrintable(QStringLiteral("%1 bytes of index for %2 lines")
                                .arg(text.indexBytes())
                                .arg(text.lineCount())));
        QCOMPARE(text.line(0), QString());
        QCOMPARE(text.line(count / 2 + 1), QString());
        QCOMPARE(text.line(count), QStringLiteral("Error at the end"));
        QCOMPARE(text.longestLine(), 16);
        QCOMPARE(text.linesContaining(QStringLiteral("error")), QVector<int>({count}));
    }

    void linesAtTheEdgesOfBlocksAndPieces()
    {
        const EdgeFixture fixture;
        const LogViewerText text = LogViewerText::fromBytes(fixture.bytes, -1);
        QCOMPARE(text.lineCount(), fixture.lines.size());
        // line by line, each found on its own
        for (int index = 0; index < fixture.lines.size(); ++index)
            if (text.line(index) != fixture.lines.at(index))
                QFAIL(qPrintable(QStringLiteral("line %1: \"%2\" instead of \"%3\"")
                                     .arg(index)
                                     .arg(text.line(index).left(80))
                                     .arg(fixture.lines.at(index).left(80))));
        // and walked in ranges, as a search does
        QCOMPARE(text.linesContaining(QStringLiteral("NEEDLE")), fixture.needles);
        QCOMPARE(text.longestLine(), fixture.longest);

        // the same lines read from a file
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("vorn_7.0.out"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(fixture.bytes), qint64(fixture.bytes.size()));
        file.close();
        LogViewerText read;
        QString error;
        QVERIFY2(LogViewerText::fromFile(path, -1, &read, &error), qPrintable(error));
        QCOMPARE(allLines(read), fixture.lines);
    }

    // Each way a log reaches the view: a file, its bytes, the log cache's lines.
    void bigLogOpensWhileTheWindowAnswers_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("lines");
        QTest::newRow("file") << "file" << (16 << 20) + 1;
        QTest::newRow("bytes") << "bytes" << (16 << 20) + 1;
        QTest::newRow("lines") << "lines" << (1 << 20) + 1;
    }
    void bigLogOpensWhileTheWindowAnswers()
    {
        QFETCH(QString, source);
        QFETCH(int, lines);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("vorn_8.0.out"));
        BookmarkText view;
        std::function<void()> open;
        if (source == QLatin1String("file")) {
            writeBlankLog(path, lines - 1);
            if (QTest::currentTestFailed())
                return;
            open = [&] {
                QVERIFY(view.loadFile(path));
            };
        } else if (source == QLatin1String("bytes")) {
            QByteArray bytes(lines - 1, '\n');
            bytes += "last line";
            open = [&view, bytes] {
                view.setText(bytes);
            };
        } else {
            QStringList text;
            text.reserve(lines);
            for (int line = 1; line < lines; ++line)
                text.append(QString());
            text.append(QStringLiteral("last line"));
            open = [&view, text] {
                view.setLines(text);
            };
        }

        view.resize(600, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* note = view.findChild<QLabel*>(QStringLiteral("truncationNote"));
        bool answered = false;
        bool stillOpening = false;
        QString noteWhileOpening;
        open();
        view.scrollToBottom();
        QMetaObject::invokeMethod(
            &view,
            [&] {
                answered = true;
                stillOpening = view.lineCount() != lines;
                noteWhileOpening = note->isHidden() ? QString() : note->text();
            },
            Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(answered && view.lineCount() == lines, 120000);
        QVERIFY2(stillOpening, "the window answered only once the log was open");
        QVERIFY2(noteWhileOpening.contains(QLatin1Char('%')), qPrintable(noteWhileOpening));
        QVERIFY(note->isHidden());

        // the scroll asked for while it opened applies to the log once open
        const ui::widget::LogViewerPane* pane = view.textView();
        QCOMPARE(pane->rowCount(), lines);
        QCOMPARE(pane->topRow(), pane->verticalScrollBar()->maximum());
        QVERIFY2(pane->rowText(lines - 1).endsWith(QLatin1String(":  last line")),
                 qPrintable(pane->rowText(lines - 1)));

        // a newer text replaces a log still opening, whenever that one is done
        open();
        view.setLines({QStringLiteral("newer")});
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(view.lineCount(), 1);
        QCOMPARE(pane->rowText(0), QStringLiteral("1:  newer"));
    }
};

QTEST_MAIN(TestLogViewerText)
#include "tst_logviewertext.moc"
