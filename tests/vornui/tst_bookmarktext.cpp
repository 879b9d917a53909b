// The log view: numbering, filter, bookmarks, keyword colours, the refresh lock, and logs past
// the byte limit, in a real widget.
#include "ui/widget/BookmarkText.h"
#include "ui/widget/LogViewerPane.h"

#include "SwappedPath.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstring>

using ui::widget::BookmarkText;
using ui::widget::KeywordSpan;

namespace {

QStringList numberedLines(int count, const QString& word = QStringLiteral("line"))
{
    QStringList lines;
    for (int index = 1; index <= count; ++index)
        lines.append(QStringLiteral("%1 %2").arg(word).arg(index));
    return lines;
}

// Reads each row back as the pane would show it, after the filter and with the number prefix, so a
// comparison covers numbering and filtering together.
QStringList shownRows(const BookmarkText& view)
{
    QStringList rows;
    for (int row = 0; row < view.textView()->rowCount(); ++row)
        rows.append(view.textView()->rowText(row));
    return rows;
}

// Finds the list by its object name and uses the result unchecked, so renaming "bookmarkList" in
// the widget would crash these tests instead of failing a comparison.
QStringList listedBookmarks(const BookmarkText& view)
{
    auto* list = view.findChild<QListWidget*>(QStringLiteral("bookmarkList"));
    QStringList items;
    for (int row = 0; row < list->count(); ++row)
        items.append(list->item(row)->text());
    return items;
}

// The owner's set-up with the default expressions of the preferences.
void addDefaultExpressions(BookmarkText& view)
{
    // Starts from no expressions, so a view that already has some ends up with exactly the ones
    // below.
    view.clearRegexes();
    // Matching ignores case, which is why "Error" finds "render error in frame 7" and "Warning"
    // finds "WARNING: disk".
    for (const char* pattern : {"Error", "Warning", "COMMAND:", "retry/requeue"})
        view.addBookmarkRegex(QRegExp(QLatin1String(pattern), Qt::CaseInsensitive));
    // A line that matches one of these gets no bookmark even when a bookmark expression matches
    // too. "SUMMARY of ERRORS: Error count 0" contains "Error" and is still left out.
    for (const char* pattern : {"SUMMARY of ERRORS", "No errors"})
        view.addIgnoreRegex(QRegExp(QLatin1String(pattern), Qt::CaseInsensitive));
    view.processRegexes();
}

// Writes each span as start+length and colour, joined by commas, so a whole result fits in one
// data row: "2+8 #ffff00" is eight characters from index 2 in yellow. No spans give an empty
// string.
QString spansText(const QVector<KeywordSpan>& spans)
{
    QStringList parts;
    for (const KeywordSpan& span : spans)
        parts.append(
            QStringLiteral("%1+%2 %3").arg(span.start).arg(span.length).arg(span.colour.name()));
    return parts.join(QLatin1String(", "));
}

} // namespace

// Each slot that needs a view builds its own BookmarkText and drops it at the end, so the slots
// share no state and can run singly. Child widgets are looked up by object name, which makes those
// names part of what the tests rely on. Slots ending in _data supply the rows for the slot of the
// same name.
class TestBookmarkText : public QObject
{
    Q_OBJECT

private slots:
    // The number column is as wide as the digits of count + 1. With 98 lines that is 99, two
    // digits; with 99 lines it is 100, so every number already gets three places although the last
    // one needs only two.
    void lineNumbersTakeTheWidthOfTheCountPlusOne_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("9 lines") << 9 << " 1:  line 1"
                                 << " 9:  line 9";
        QTest::newRow("10 lines") << 10 << " 1:  line 1"
                                  << "10:  line 10";
        QTest::newRow("98 lines") << 98 << " 1:  line 1"
                                  << "98:  line 98";
        QTest::newRow("99 lines") << 99 << "  1:  line 1"
                                  << " 99:  line 99";
        QTest::newRow("1 line") << 1 << "1:  line 1"
                                << "1:  line 1";
    }
    void lineNumbersTakeTheWidthOfTheCountPlusOne()
    {
        QFETCH(int, count);
        QFETCH(QString, first);
        QFETCH(QString, last);
        BookmarkText view;
        view.setLines(numberedLines(count));
        const QStringList rows = shownRows(view);
        QCOMPARE(rows.size(), count);
        QCOMPARE(rows.first(), first);
        QCOMPARE(rows.last(), last);

        // Unticking the box must redraw the rows already loaded; setLines is not called again.
        view.findChild<QCheckBox*>(QStringLiteral("showLineNumbers"))->setChecked(false);
        QCOMPARE(shownRows(view).last(), QStringLiteral("line %1").arg(count));
    }

    void filterKeepsTheNumbersOfTheWholeText()
    {
        BookmarkText view;
        // Twelve lines give a two-place number column, and the filtered rows below keep that width
        // and their own numbers instead of being counted anew from 1.
        QStringList lines = numberedLines(12);
        lines[2] = QStringLiteral("Frame 3 RENDERED");
        lines[10] = QStringLiteral("frame 11 rendered ✓");
        view.setLines(lines);
        auto* filter = view.findChild<QLineEdit*>(QStringLiteral("filterEdit"));
        filter->setText(QStringLiteral("rendered"));
        QCOMPARE(shownRows(view),
                 QStringList({" 3:  Frame 3 RENDERED", "11:  frame 11 rendered ✓"}));
        filter->setText(QStringLiteral("RENDERED ✓"));
        QCOMPARE(shownRows(view), QStringList({"11:  frame 11 rendered ✓"}));
        filter->clear();
        QCOMPARE(view.textView()->rowCount(), 12);
    }

    void bookmarksFollowTheExpressionsAndIgnores()
    {
        BookmarkText view;
        QStringList lines = numberedLines(12);
        // Matches both "Error" and the ignore expression "SUMMARY of ERRORS", so it shows that the
        // ignore wins: two bookmarks are expected below, not three.
        lines[1] = QStringLiteral("SUMMARY of ERRORS: Error count 0");
        lines[6] = QStringLiteral("render error in frame 7");
        lines[9] = QStringLiteral("COMMAND: render -f 10");
        view.setLines(lines);
        addDefaultExpressions(view);
        QCOMPARE(view.bookmarks().size(), 2);
        QCOMPARE(view.bookmarks().at(0).line, 6);
        QCOMPARE(view.bookmarks().at(1).line, 9);
        QCOMPARE(listedBookmarks(view),
                 QStringList({" 7: render error in frame 7", "10: COMMAND: render -f 10"}));

        // Dropping the expressions and processing again must empty both the stored bookmarks and
        // the list widget.
        view.clearRegexes();
        view.processRegexes();
        QVERIFY(view.bookmarks().isEmpty());
        QCOMPARE(listedBookmarks(view), QStringList());
    }

    void newTextFindsItsBookmarks()
    {
        BookmarkText view;
        // The expressions are set while the view is still empty and processRegexes is not called
        // after the text arrives, so setLines itself has to start the search. The comparison is
        // polled because the result may come after setLines returns.
        addDefaultExpressions(view);
        view.setLines({QStringLiteral("ok"), QStringLiteral("WARNING: disk")});
        QTRY_COMPARE(listedBookmarks(view), QStringList({"2: WARNING: disk"}));
    }

    void seekHighlightsTheBookmarkLine()
    {
        BookmarkText view;
        view.resize(600, 300);
        QStringList lines = numberedLines(2000);
        lines[1500] = QStringLiteral("Warning: texture missing");
        view.setLines(lines);
        addDefaultExpressions(view);
        view.show();
        // The checks on topRow and visibleRowCount need a window that has been laid out at its
        // real size.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.seekToBookmark(0);
        auto* pane = view.textView();
        QCOMPARE(pane->highlightedLine(), 1500);
        // The half-open range from topRow to topRow + visibleRowCount holds the rows on screen,
        // and the bookmark's row must fall inside it. With no filter, row and line are the same
        // number.
        QVERIFY(pane->topRow() <= 1500 && 1500 < pane->topRow() + pane->visibleRowCount());

        // hidden by the filter: the view goes to the next line shown
        view.findChild<QLineEdit*>(QStringLiteral("filterEdit"))
            ->setText(QStringLiteral("line 19"));
        view.seekToBookmark(0);
        const int row = pane->rowOfLine(1500);
        QCOMPARE(pane->rowText(row), QStringLiteral("1900:  line 1900"));
        QVERIFY(pane->topRow() <= row && row < pane->topRow() + pane->visibleRowCount());

        // out of range: nothing moves
        pane->setHighlightedLine(-1);
        // There is only bookmark 0, so 1 is just past the end. The highlight was set to -1 first,
        // because the earlier seek had left it at 1500 and an unchanged value would prove nothing.
        view.seekToBookmark(1);
        QCOMPARE(pane->highlightedLine(), -1);
    }

    void keywordColours_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("spans");
        // The plural counts as one keyword: the span has all eight letters of WARNINGS, not the
        // seven of WARNING.
        QTest::newRow("plural whole") << "3 WARNINGS"
                                      << "2+8 #ffff00";
        // Keywords need no word boundary: INFO is found at index 3 of MISINFORMED. Their case does
        // matter, as the "lower case" row shows with no spans.
        QTest::newRow("inside a word") << "MISINFORMED"
                                       << "3+4 #008000";
        QTest::newRow("errors") << "ERRORS: 2, ERROR"
                                << "0+6 #ff0000, 11+5 #ff0000";
        QTest::newRow("lower case") << "error info"
                                    << "";
        // WARNINGS takes the first eight letters including the S, so only "UMMARY" is left and
        // SUMMARY is not found. Spans do not overlap.
        QTest::newRow("earlier keyword wins") << "WARNINGSUMMARY"
                                              << "0+8 #ffff00";
        QTest::newRow("several") << "INFO COMMAND SUMMARY"
                                 << "0+4 #008000, 5+7 #008000, 13+7 #008000";
    }
    void keywordColours()
    {
        QFETCH(QString, text);
        QFETCH(QString, spans);
        QCOMPARE(spansText(ui::widget::keywordSpans(text)), spans);
    }

    void keywordsArePaintedInTheirColour()
    {
        BookmarkText view;
        view.resize(500, 200);
        view.setLines({QStringLiteral("ERRORERRORERRORERRORERROR")});
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Grabs the viewport alone, so no other part of the widget, such as the filter field or a
        // bookmark list, can add red pixels.
        const QImage image = view.textView()->viewport()->grab().toImage();
        const int lineHeight = view.textView()->fontMetrics().lineSpacing();
        int red = 0;
        // Only the height of the first row is scanned. Pixels must be exactly red, so the blended
        // edges of smoothed letters do not count; five times ERROR leaves enough solid ones to
        // pass the low threshold of 20.
        for (int y = 0; y < lineHeight; ++y)
            for (int x = 0; x < image.width(); ++x)
                red += image.pixelColor(x, y) == QColor(Qt::red);
        QVERIFY2(red > 20, qPrintable(QString::number(red)));
    }

    // The lock is checked with the timer run early: the test clock, not three real seconds.
    void refreshIsLockedForThreeSeconds()
    {
        BookmarkText view;
        view.show();
        // Counts the refreshLogs signals, so the test sees whether a click got through and not
        // only how the button looks.
        QSignalSpy refreshes(&view, &BookmarkText::refreshLogs);
        auto* button = view.findChild<QPushButton*>(QStringLiteral("refreshButton"));
        auto* lock = view.findChild<QTimer*>(QStringLiteral("refreshUnlockTimer"));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(refreshes.count(), 1);
        QVERIFY(!button->isEnabled());
        QVERIFY(lock->isActive());
        QCOMPARE(lock->interval(), 3000);
        // A click on a disabled button is swallowed, so the count has to stay at 1 while the lock
        // holds.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(refreshes.count(), 1);

        // Restarting with 0 replaces the 3000 ms interval, which is why the interval is checked
        // first. The timer then fires as soon as QTRY_VERIFY lets the event loop run.
        lock->start(0);
        QTRY_VERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(refreshes.count(), 2);
    }

    void emptyLogShowsNothing()
    {
        BookmarkText view;
        // Starts with one line and one bookmark, so that the empty text has something to remove. A
        // view that had always been empty would pass without showing that anything is cleared.
        view.setLines({QStringLiteral("Error")});
        addDefaultExpressions(view);
        QCOMPARE(view.bookmarks().size(), 1);
        view.setLines({});
        view.processRegexes();
        QCOMPARE(view.textView()->rowCount(), 0);
        QVERIFY(view.bookmarks().isEmpty());
    }

    void bytesSplitOnLineBreaks()
    {
        BookmarkText view;
        // Without the number prefix the rows compare directly with the decoded text.
        view.findChild<QCheckBox*>(QStringLiteral("showLineNumbers"))->setChecked(false);
        // Covers four things at once: "\r\n" is a single break, the tab after "second" shows as
        // two spaces, each byte that is not valid UTF-8 becomes one U+FFFD, and the last line
        // needs no break. The space after \xfe ends the escape; without it the letters of "bad"
        // would be read as hex digits.
        view.setText(QByteArray("first\r\nsecond\tcol\n\xff\xfe bad\nlast"));
        QCOMPARE(shownRows(view),
                 QStringList({"first", "second  col", "\uFFFD\uFFFD bad", "last"}));
        // A closing break starts one more, empty line, so the text has two rows. The swapped-log
        // test counts on the same rule when it expects lines + 1.
        view.setText("ends with a break\n");
        QCOMPARE(shownRows(view), QStringList({"ends with a break", ""}));
        // U+1F600 takes two UTF-16 units in a QString and must come through whole. The lone high
        // surrogate 0xd800 has no partner, so it is shown as U+FFFD, and the empty string keeps
        // its row.
        const QString wide = QStringLiteral("Überlauf ✓ ") + QString::fromUcs4(U"\U0001F600");
        view.setLines({wide, QString(QChar(0xd800)) + QLatin1Char('x'), QString()});
        QCOMPARE(shownRows(view), QStringList({wide, "\uFFFDx", ""}));
    }

    void selectionCopiesWhatIsShown()
    {
        BookmarkText view;
        view.setLines({QStringLiteral("alpha"), QStringLiteral("beta")});
        view.textView()->selectAll();
        // The copied text has the numbers as displayed, one break between rows and none after the
        // last.
        QCOMPARE(view.textView()->selectedText(), QStringLiteral("1:  alpha\n2:  beta"));
    }

    void longLogShowsItsTailWithANote()
    {
        BookmarkText view;
        view.setMaximumBytes(100);
        const QStringList lines = numberedLines(100); // "line 1" .. "line 100", 690 bytes
        view.setLines(lines);
        auto* note = view.findChild<QLabel*>(QStringLiteral("truncationNote"));
        // Asks isHidden and not isVisible because this view is never shown: isVisible would be
        // false for the note in either case.
        QVERIFY(!note->isHidden());
        QVERIFY2(note->text().contains(QStringLiteral("from line 89 on")),
                 qPrintable(note->text()));
        // Lines set directly keep their number in the whole text, and the column is three wide for
        // all 100 lines, not just the twelve shown.
        QCOMPARE(shownRows(view).first(), QStringLiteral(" 89:  line 89"));
        QCOMPARE(shownRows(view).last(), QStringLiteral("100:  line 100"));

        // from a file: the tail starts at a whole line; the lines before are not counted
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("vorn_1.0.out"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(lines.join(QLatin1Char('\n')).toUtf8());
        // Closing flushes the buffered text, so loadFile finds the whole log on disk.
        file.close();
        QVERIFY(view.loadFile(path));
        QVERIFY(note->text().contains(QStringLiteral("count from the first line shown")));
        QCOMPARE(shownRows(view).first(), QStringLiteral(" 1:  line 89"));

        view.setMaximumBytes(-1);
        view.setLines(lines.mid(0, 3));
        QVERIFY(note->isHidden());
        // The three lines from the call before must disappear when the load fails, so that an old
        // log cannot be taken for the missing one.
        QVERIFY(!view.loadFile(dir.filePath(QStringLiteral("missing"))));
        QVERIFY(note->text().contains(QStringLiteral("Could not read the log")));
        QCOMPARE(view.textView()->rowCount(), 0);
    }

    // Whoever may write the log folder can trade a log's name with a FIFO's between the view's
    // opening and its reading: the view reads the file it opened, never the name again, so no
    // load waits. Small logs are read at once, large ones on a pool thread.
    void swappedLogNeverBlocksTheView_data()
    {
        QTest::addColumn<int>("lines");
        QTest::newRow("read at once") << 200;
        QTest::newRow("read in the background") << 80000; // 5 MiB
    }
    void swappedLogNeverBlocksTheView()
    {
        QFETCH(int, lines);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("vorn_9.0.out"));
        {
            // The inner block destroys the file object, which flushes and closes it, before the
            // path starts to be swapped.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QByteArray padding(60, 'x');
            for (int line = 1; line <= lines; ++line)
                file.write(QByteArray("line ") + QByteArray::number(line) + ' ' + padding + '\n');
        }
        BookmarkText view;
        auto* note = view.findChild<QLabel*>(QStringLiteral("truncationNote"));
        // Swapping goes on while the view loads the path, so one call may meet the log and another
        // the FIFO. The checks therefore accept two outcomes and sort each call into one of them.
        fixture::SwappedPath swapped(path, path + QStringLiteral(".fifo"));
        QVERIFY2(swapped.swapping(), std::strerror(swapped.error()));
        int shown = 0;
        int refused = 0;
        QString wrong;
        // Ends early on a blocked load or on the first result that is neither outcome, and keeps
        // that call's text for the message after the loop.
        for (int call = 0; call < 200 && !swapped.blocked() && wrong.isEmpty(); ++call) {
            QVERIFY2(swapped.nextSwap(), std::strerror(swapped.error()));
            swapped.call([&] {
                // The return value is not used, because a background load is only finished once
                // isLoading is false. What the view then shows decides how the call counts.
                view.loadFile(path);
                // On a timeout this macro returns from the lambda only, not from the test, so the
                // loop still looks at the view afterwards.
                QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), 120000);
            });
            // the log with its last (empty) line, or nothing and a note
            if (view.lineCount() == lines + 1 && note->isHidden())
                ++shown;
            else if (view.textView()->rowCount() == 0 && !note->isHidden() &&
                     note->text().startsWith(QStringLiteral("Could not read the log")))
                ++refused;
            else
                wrong = QStringLiteral("call %1 shows %2 lines, note \"%3\"")
                            .arg(call)
                            .arg(view.lineCount())
                            .arg(note->isHidden() ? QString() : note->text());
        }
        QVERIFY2(!swapped.blocked(), "the view opened the FIFO and waited on it");
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        // Both outcomes must have happened. If each call had met the same kind of file, the swap
        // would not have been exercised and the run would prove nothing.
        QVERIFY2(shown > 0 && refused > 0,
                 qPrintable(QStringLiteral("%1 shown, %2 refused").arg(shown).arg(refused)));
    }

    // A render log as the pane shows it, kept for review in the test's output folder.
    void screenshot()
    {
        BookmarkText view;
        view.resize(900, 560);
        addDefaultExpressions(view);
        // The 64 lines come to more than 3000 bytes, so the picture shows the cut log with its
        // note.
        view.setMaximumBytes(3000);
        QStringList lines;
        for (int frame = 1; frame <= 12; ++frame) {
            // The minute is padded to two digits, so frame 3 is stamped 8:03:02 and the columns
            // line up.
            const QString stamp = QStringLiteral("[Dec 17, 2026 8:%1:02] render0042[4107]: ")
                                      .arg(frame, 2, 10, QLatin1Char('0'));
            lines << stamp + QStringLiteral("requesting work for: 1234.0")
                  << stamp + QStringLiteral("got work: 1234:frame%1 - running").arg(frame)
                  << stamp +
                         QStringLiteral("COMMAND: render -s %1 -e %1 lighting_v012.mb").arg(frame)
                  << stamp +
                         QStringLiteral("INFO frame %1: rendering tile 1/4\ttook 2.1s").arg(frame);
            if (frame % 4 == 0)
                lines << stamp + QStringLiteral("WARNING: texture wall_diffuse.exr missing");
            if (frame == 9)
                lines << stamp + QStringLiteral("ERROR: out of memory on tile 3, retry/requeue");
            // One such line per frame contains "Error" but is ignored, so the picture's bookmark
            // list stays free of it.
            lines << stamp + QStringLiteral("SUMMARY of ERRORS: none");
        }
        view.setLines(lines);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Seeking past the end of the bookmarks does nothing, so the picture waits for the search
        // to deliver them first.
        QTRY_VERIFY(!view.bookmarks().isEmpty());
        view.seekToBookmark(2);
        // The path is relative to the working directory, and save fails if the folder is not
        // there.
        QDir().mkpath(QStringLiteral("screenshots"));
        QVERIFY(view.grab().save(QStringLiteral("screenshots/bookmarktext.png")));
    }

    void longLogFindsBookmarksOnThePool()
    {
        BookmarkText view;
        addDefaultExpressions(view);
        QStringList lines = numberedLines(60000);
        // Marks positions 999, 1999 and so on up to 59999, sixty lines. The last also gets the
        // ignored text, which leaves 59 bookmarks ending at position 58999.
        for (int index = 999; index < lines.size(); index += 1000)
            lines[index] += QStringLiteral(" retry/requeue");
        lines[59999] += QStringLiteral(" SUMMARY of ERRORS");
        view.setLines(lines);
        // Waits for both conditions: a view that is not searching but has no bookmarks yet does
        // not end the wait.
        QTRY_VERIFY(!view.isFindingBookmarks() && !view.bookmarks().isEmpty());
        QCOMPARE(view.bookmarks().size(), 59);
        QCOMPARE(view.bookmarks().last().line, 58999);
        QCOMPARE(listedBookmarks(view).first(), QStringLiteral(" 1000: line 1000 retry/requeue"));
    }
};

// Supplies main with a QApplication, which widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestBookmarkText)
#include "tst_bookmarktext.moc"
