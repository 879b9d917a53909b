/*
 * Checks when a toggle button, a text pane and a progress dialog take up shared state. The button
 * tests compare style sheets with the background of the current theme, which initTestCase()
 * registers first; the theme manager is one object for the process, so a test that switches the
 * theme switches it back. The pane test does the same with the fixed font held by the
 * configuration. The progress test runs from a table of fractions.
 */
#include "config/InternalConfigManager.h"
#include "ui/ThemeManager.h"
#include "ui/dialog/ProgressDialog.h"
#include "ui/widget/FixedWidthText.h"
#include "ui/widget/LightToolButton.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextBrowser>
#include <QtTest>

// The shell's small widgets: the status toggle, the fixed-pitch pane and the progress dialog.
class TestSmallWidgets : public QObject
{
    Q_OBJECT

private:
    // Must match the button's own style sheet character for character. QColor::name() gives
    // lower-case hex, such as #404040.
    static QString styleFor(const QColor& colour)
    {
        return QStringLiteral("border: 0 solid black; padding: 0; background-color: %1;")
            .arg(colour.name());
    }

private slots:
    void initTestCase()
    {
        // Sends the standard paths to Qt's test locations, so it comes before the first use of the
        // theme manager.
        QStandardPaths::setTestModeEnabled(true);
        auto manager = ui::ThemeManager::instance();
        manager->registerTheme(QStringLiteral("Grey"), QStringLiteral("@background: #404040;"));
        manager->setTheme(QStringLiteral("Grey"));
    }

    void lightToolButtonStylesOnClick()
    {
        ui::widget::LightToolButton button;
        QVERIFY(button.isCheckable());
        const QColor background(0x40, 0x40, 0x40);

        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(button.isChecked());
        // lighter(150) multiplies the brightness by 1.5: 0x40 is 64, which becomes 96, so the
        // checked button shows #606060.
        QCOMPARE(button.styleSheet(), styleFor(background.lighter(150)));

        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(!button.isChecked());
        QCOMPARE(button.styleSheet(), styleFor(background));

        // A change made by the program leaves the style alone.
        button.setChecked(true);
        QCOMPARE(button.styleSheet(), styleFor(background));
    }

    void lightToolButtonFollowsTheThemeOnlyOnItsNextClick()
    {
        ui::widget::LightToolButton button;
        QTest::mouseClick(&button, Qt::LeftButton);
        const QString before = button.styleSheet();
        auto manager = ui::ThemeManager::instance();
        manager->registerTheme(QStringLiteral("Navy"), QStringLiteral("@background: #000080;"));
        manager->setTheme(QStringLiteral("Navy"));
        QCOMPARE(button.styleSheet(), before);
        QTest::mouseClick(&button, Qt::LeftButton);
        // The second click unchecks the button, so the plain background is expected here and not
        // the lighter shade.
        QCOMPARE(button.styleSheet(), styleFor(QColor(0, 0, 0x80)));
        // Later tests compute their colours from Grey. A failed check above returns before this
        // line and leaves Navy set.
        manager->setTheme(QStringLiteral("Grey"));
    }

    void fixedWidthTextOpensAtTheFirstLine()
    {
        ui::widget::FixedWidthText text;
        text.resize(300, 120);
        text.show();
        QVERIFY(QTest::qWaitForWindowExposed(&text));
        QStringList lines;
        // 2000 lines are far more than 120 pixels can show, so a scroll bar value of 0 really
        // means the top.
        for (int i = 0; i < 2000; ++i)
            lines << QStringLiteral("line %1").arg(i);
        text.editor()->setPlainText(QStringLiteral("old"));
        // Puts the cursor at the end of the old text, so that position 0 afterwards is a result of
        // setText().
        text.editor()->moveCursor(QTextCursor::End);
        text.setText(lines.join('\n'));
        QCOMPARE(text.editor()->textCursor().position(), 0);
        QCOMPARE(text.editor()->verticalScrollBar()->value(), 0);
        QCOMPARE(text.editor()->cursorForPosition(QPoint(2, 2)).block().text(),
                 QStringLiteral("line 0"));
        QVERIFY(text.editor()->isReadOnly());
        QCOMPARE(text.editor()->document()->defaultFont(),
                 config::InternalConfigManager::fixedFont());

        // A font change in the preferences reaches the pane with the next text.
        QFont changed(QStringLiteral("DejaVu Sans Mono"), 17);
        config::InternalConfigManager::setFixedFont(changed);
        text.setText(QStringLiteral("again"));
        QCOMPARE(text.editor()->document()->defaultFont(), changed);
        text.clear();
        QVERIFY(text.editor()->toPlainText().isEmpty());
    }

    void progressTruncatesAndAppendsPlainText_data()
    {
        QTest::addColumn<float>("fraction");
        QTest::addColumn<int>("value");
        QTest::newRow("start") << 0.0f << 0;
        // 99.9 is cut to 99; rounding would show 100 before the work is finished.
        QTest::newRow("almost") << 0.999f << 99;
        QTest::newRow("done") << 1.0f << 100;
        QTest::newRow("half") << 0.5f << 50;
    }

    void progressTruncatesAndAppendsPlainText()
    {
        QFETCH(float, fraction);
        QFETCH(int, value);
        ui::dialog::ProgressDialog dialog;
        // Moves the bar to 10 first, so the "start" row also proves that the value can go back to
        // 0.
        dialog.updateProgress(0.1f, QStringLiteral("first"));
        dialog.updateProgress(fraction, QStringLiteral("<b>job</b>"));
        QCOMPARE(dialog.progressBar()->value(), value);
        // The tags must come out as typed; read as HTML, the second line would be just "job".
        QCOMPARE(dialog.textBrowser()->toPlainText(), QStringLiteral("first\n<b>job</b>"));
    }
};

QTEST_MAIN(TestSmallWidgets)
#include "tst_smallwidgets.moc"
