/*
 * Two suites drive the one theme manager and check what comes out of it: the application's style
 * sheet, its colour tables, its signals and the look of styled tool buttons. Most theme tests hand
 * a text to the manager under a name, make it current, then read back the sheet and colours. Qt
 * Test runs the slots of a class in declaration order, and the manager, its registered themes, its
 * state colours and the preferences outlive each slot, so the first tests depend on running before
 * any theme, and then before "Blue", is known. The button suite runs second in the same process
 * and sets the preferences it needs before styling a button.
 */
#include "ui/ThemeManager.h"

#include "../tsm/RecordingLogger.h"
#include "ShippedThemes.h"
#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "logging/LogManager.h"
#include "util/Constants.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <cmath>

namespace {

// Weighted sum of the linear channels, from 0 for black to 1 for white. Alpha is ignored, so the
// result means something only for opaque colours.
double relativeLuminance(const QColor& colour)
{
    // Undoes the sRGB transfer curve: dark values lie on a straight segment, the rest on a power
    // curve. A channel of 0.5 becomes about 0.21.
    auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

// WCAG contrast ratio, from 1 for equal colours to 21 for black on white, the same whichever
// colour comes first.
double contrast(const QColor& first, const QColor& second)
{
    // The 0.05 offset keeps the divisor above zero for black: white on black gives 1.05 / 0.05 =
    // 21.
    const double a = relativeLuminance(first) + 0.05;
    const double b = relativeLuminance(second) + 0.05;
    return a > b ? a / b : b / a;
}

} // namespace

// Theme files: declarations, substitution order, state and title-bar colours, the fallback for a
// theme that is gone, and the shipped themes themselves.
class TestThemeManager : public QObject
{
    Q_OBJECT

private:
    // Removed with the test object, so supplements written here last for this suite only.
    QTemporaryDir m_supplements;
    // Collects entries for the whole suite. Tests therefore search all messages or compare counts
    // taken before and after, rather than expect an empty log.
    std::shared_ptr<RecordingLogger> m_warnings = std::make_shared<RecordingLogger>();
    // Set in initTestCase() and not owned here; it is never deleted by the suite.
    ui::ThemeManager* m_manager = nullptr;

    // Registering comes first because setting a name that is not registered takes the fallback
    // path instead.
    void apply(const QString& name, const QString& text)
    {
        m_manager->registerTheme(name, text);
        m_manager->setTheme(name);
    }

private slots:
    void initTestCase()
    {
        // Sends the standard paths to Qt's test locations before the manager is fetched, so the
        // user's own settings stay out of the run.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_supplements.isValid());
        logging::LogManager::addLogger(LOG_LEVEL_WARNING, m_warnings);
        m_manager = ui::ThemeManager::instancePointer();
        m_manager->setSupplementFolder(m_supplements.path());
    }

    // Runs before any theme is set.
    void reapplyBeforeAnyThemeDoesNothing()
    {
        // The spy has to exist before the call, as it counts only signals emitted after its
        // construction.
        QSignalSpy changed(m_manager, &ui::ThemeManager::themeChanged);
        m_manager->reapplyTheme();
        QCOMPARE(changed.count(), 0);
        QVERIFY(m_manager->currentTheme().isEmpty());
        // Transparent is a valid colour with alpha 0 and differs from the invalid QColor() that
        // value() returns for a missing key, so this also proves that "running" has an entry
        // before any theme is loaded.
        QCOMPARE(m_manager->jobStatusColors().value(QStringLiteral("running")),
                 QColor(Qt::transparent));
        // The worker table has an entry even for the null state name.
        QVERIFY(m_manager->workerStatusColors().contains(QString()));
    }

    // Runs before "Blue" is registered: with no default, the program goes on without a sheet.
    void unknownThemeWithoutDefaultAppliesNoSheet()
    {
        // Puts a sheet in place first, so that the empty sheet checked below shows it was cleared
        // and not merely never set.
        apply(QStringLiteral("Some"), QStringLiteral("QLabel { color: red; }"));
        QSignalSpy changed(m_manager, &ui::ThemeManager::themeChanged);
        m_manager->setTheme(QStringLiteral("Removed"));
        // The change is announced even though no theme could be applied.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(qApp->styleSheet(), QString());
        QVERIFY(m_manager->currentTheme().isEmpty());
        QVERIFY(
            m_warnings->messages().join('\n').contains(QStringLiteral("No such theme Removed")));
    }

    void unknownThemeFallsBackOnBlue()
    {
        // The registration stays in the manager, so from here on every unknown name falls back on
        // "Blue" and the test above could no longer pass.
        m_manager->registerTheme(QStringLiteral("Blue"),
                                 QStringLiteral("@tint: #0a0b0c;\nQLabel { color: @tint; }"));
        QSignalSpy changed(m_manager, &ui::ThemeManager::themeChanged);
        m_manager->setTheme(QStringLiteral("Deleted"));
        // Falling back emits one signal, not one for the missing name and another for the default.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m_manager->currentTheme(), QStringLiteral("Blue"));
        QCOMPARE(qApp->styleSheet(), QStringLiteral("QLabel { color: #0a0b0c; }"));
        QCOMPARE(m_manager->tintColor(), QColor(QStringLiteral("#0a0b0c")));
        QVERIFY(m_warnings->messages().join('\n').contains(
            QStringLiteral("No such theme Deleted, using Blue")));
    }

    // Each row gives a theme text, the exact sheet expected after declarations are taken out and
    // names replaced, and the resulting tint as #rrggbb.
    void declarations_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("tint");

        QTest::newRow("one declaration") << "@tint: #ff0000;"
                                         << ""
                                         << "#ff0000";
        QTest::newRow("later declaration wins") << "@tint: #ff0000;\n@tint: #00ff00;"
                                                << ""
                                                << "#00ff00";
        // What follows the semicolon on a declaration's line goes with the line, including the
        // line break.
        QTest::newRow("blanks around name and value")
            << "  @tint:   #123456  ; trailing words\nQLabel {}"
            << "QLabel {}"
            << "#123456";
        // If @tint were replaced first, @tint2 would turn into #1111112; longer names must be
        // handled before their prefixes.
        QTest::newRow("longer name first")
            << "@tint: #111111;\n@tint2: #222222;\nQLabel { color: @tint2; background: @tint; }"
            << "QLabel { color: #222222; background: #111111; }"
            << "#111111";
        // Replacement is plain text: the @tint inside @tintX is replaced and the X stays behind.
        QTest::newRow("no word boundaries") << "@tint: #ff0000;\nQLabel { color: @tintX; }"
                                            << "QLabel { color: #ff0000X; }"
                                            << "#ff0000";
        // Works because of the same order: @tintLink becomes @tint, and the later pass for @tint
        // turns that into #00aa00.
        QTest::newRow("value naming a shorter variable")
            << "@tint: #00aa00;\n@tintLink: @tint;\nQLabel { color: @tintLink; }"
            << "QLabel { color: #00aa00; }"
            << "#00aa00";
        // The line is not recognised, so it stays in the sheet as written and @shade is not
        // replaced either.
        QTest::newRow("value with blanks is no declaration")
            << "@tint: #ff0000;\n@shade: rgb(1, 2, 3);\nQLabel { color: @shade; }"
            << "@shade: rgb(1, 2, 3);\nQLabel { color: @shade; }"
            << "#ff0000";
        // The declaration takes its whole CR LF with it, while the line ends of the remaining text
        // are kept.
        QTest::newRow("CR LF line ends") << "@tint: #0000ff;\r\nQLabel {}\r\n"
                                         << "QLabel {}\r\n"
                                         << "#0000ff";
        QTest::newRow("value ends at its first semicolon")
            << "@tint: #abcdef;#000000;\nQLabel { color: @tint; }"
            << "QLabel { color: #abcdef; }"
            << "#abcdef";
    }

    void declarations()
    {
        QFETCH(QString, text);
        QFETCH(QString, sheet);
        QFETCH(QString, tint);
        // All rows use one name, so they pass only if registering again replaces the old text and
        // setting the name that is already current still applies it.
        apply(QStringLiteral("Declarations"), text);
        QCOMPARE(qApp->styleSheet(), sheet);
        QCOMPARE(m_manager->tintColor().name(), tint);
        QCOMPARE(m_manager->currentTheme(), QStringLiteral("Declarations"));
    }

    void foregroundAndBackgroundComeFromTheirVariables()
    {
        apply(QStringLiteral("Colours"),
              QStringLiteral("@foreground: #101112;\n@background: navy;\nQLabel { color: "
                             "@foreground; background: @background; }"));
        QCOMPARE(m_manager->foregroundColor(), QColor(QStringLiteral("#101112")));
        QCOMPARE(m_manager->backgroundColor(), QColor(Qt::darkBlue));
        QCOMPARE(qApp->styleSheet(),
                 QStringLiteral("QLabel { color: #101112; background: navy; }"));
    }

    void stateColours()
    {
        // Read beforehand because the value depends on which themes ran earlier; it must survive a
        // theme that declares only "Running" with a capital.
        const QColor runningBefore = m_manager->jobStatusColors().value(QStringLiteral("running"));
        apply(QStringLiteral("States"),
              QStringLiteral(
                  "@ok: #00ff00;\n"
                  "X { job-status-color-complete: @ok; job-status-color-Running: #ff0000;\n"
                  "job-status-color-failed: #111111; job-status-color-failed: #222222;\n"
                  "worker-status-color-idle:#0000ff; worker-status-color-down: nocolour; }"));
        // Covers a colour given through a variable, the last of two declarations winning, and
        // state names being case sensitive.
        const auto& jobs = m_manager->jobStatusColors();
        QCOMPARE(jobs.value(QStringLiteral("complete")), QColor(Qt::green));
        QCOMPARE(jobs.value(QStringLiteral("failed")), QColor(QStringLiteral("#222222")));
        QCOMPARE(jobs.value(QStringLiteral("Running")), QColor(Qt::red));
        QCOMPARE(jobs.value(QStringLiteral("running")), runningBefore);
        const auto& workers = m_manager->workerStatusColors();
        QCOMPARE(workers.value(QStringLiteral("idle")), QColor(Qt::blue));
        // A colour name Qt does not know still makes an entry, with an invalid colour. Checking
        // contains() first tells this apart from a missing key, which would also yield an invalid
        // colour.
        QVERIFY(workers.contains(QStringLiteral("down")));
        QVERIFY(!workers.value(QStringLiteral("down")).isValid());
        // The declarations stay in the applied sheet.
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("job-status-color-complete: #00ff00;")));
    }

    void titleBarColourIsResetByEveryTheme()
    {
        // Of two title-bar colours the first counts, unlike state colours, where the last does.
        apply(QStringLiteral("WithTitle"),
              QStringLiteral("X { title-bar-color: #445566; job-status-color-pending: #010203; }\n"
                             "Y { title-bar-color: #ffffff; }"));
        QCOMPARE(m_manager->titleBarColor(), QColor(QStringLiteral("#445566")));
        apply(QStringLiteral("WithoutTitle"), QStringLiteral("QLabel {}"));
        // The title-bar colour drops back to transparent when a theme names none, whereas the
        // state colour of the previous theme is carried over.
        QCOMPARE(m_manager->titleBarColor().alpha(), 0);
        QCOMPARE(m_manager->jobStatusColors().value(QStringLiteral("pending")),
                 QColor(QStringLiteral("#010203")));
    }

    void supplementIsAppendedBeforeSubstitution()
    {
        // The file name starts with the name of the theme applied below, which is how the two are
        // matched.
        QFile supplement(m_supplements.filePath(QStringLiteral("Extra_windows.extra")));
        QVERIFY(supplement.open(QIODevice::WriteOnly));
        supplement.write("QLabel { color: @tint; }");
        supplement.close();
        // The variable is declared in the theme and used only in the supplement, so the expected
        // sheet arises only if both are joined before names are replaced.
        apply(QStringLiteral("Extra"), QStringLiteral("@tint: #123123;\n"));
        QCOMPARE(qApp->styleSheet(), QStringLiteral("QLabel { color: #123123; }"));
        // Applied again, the supplement is read again rather than piled up.
        m_manager->reapplyTheme();
        QCOMPARE(qApp->styleSheet(), QStringLiteral("QLabel { color: #123123; }"));
    }

    void shippedThemes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("Blue") << "Blue";
        QTest::newRow("Dark") << "Dark";
    }

    // The shipped themes parse, leave no variable behind, declare every state and keep text
    // readable on every state's row colour.
    void shippedThemes()
    {
        QFETCH(QString, name);
        const QString text = readShippedTheme(name);
        QVERIFY2(!text.isEmpty(), qPrintable(name));
        // The logger already holds warnings from earlier tests, so only growth beyond this count
        // matters.
        const int warningsBefore = m_warnings->entries().size();
        apply(name, text);
        QCOMPARE(m_manager->currentTheme(), name);
        // An @ left in the sheet would be a variable that is used but not declared in a form the
        // parser accepts.
        QVERIFY(!qApp->styleSheet().contains(QLatin1Char('@')));

        // Polishing makes Qt work through the sheet for real widgets without showing a window; the
        // warning count is compared only after that.
        QMainWindow window;
        auto* tree = new QTreeView(&window);
        window.setCentralWidget(tree);
        window.ensurePolished();
        tree->ensurePolished();
        QCOMPARE(m_warnings->entries().size(), warningsBefore);

        const QColor foreground = m_manager->foregroundColor();
        // Holds pointers to the manager's own tables, read after the theme was applied.
        // Carried-over colours can satisfy these checks too, since tables are not emptied between
        // themes.
        const QList<std::pair<const QMap<QString, QColor>*, QStringList>> states = {
            {&m_manager->jobStatusColors(),
             {"complete", "failed", "killed", "dying", "running", "blocked", "pending"}},
            {&m_manager->workerStatusColors(),
             {"locked", "idle", "running", "down", "panic", "registering"}}};
        for (const auto& [table, names] : states) {
            for (const QString& state : names) {
                const QColor colour = table->value(state);
                // A missing state gives an invalid colour and fails here. Full opacity is required
                // because contrast() ignores alpha.
                QVERIFY2(colour.isValid() && colour.alpha() == 255, qPrintable(state));
                // 7 to 1 is the enhanced (AAA) WCAG contrast level for normal text.
                QVERIFY2(contrast(foreground, colour) >= 7.0, qPrintable(state));
            }
        }
        QVERIFY(contrast(foreground, m_manager->backgroundColor()) >= 7.0);
        QVERIFY(QFile::exists(QStringLiteral(":/resources/icons/theme/dockClose.png")));
    }
};

// Status filter buttons: sizes, labels and icons follow the display preferences.
class TestStatusButtons : public QObject
{
    Q_OBJECT

private:
    static void setPreference(const ConfigDefinition& definition, const QVariant& value)
    {
        config::ConfigManager::get(definition)->setValue(value, true);
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // Keeps environment variables on the machine from deciding the preferences that the tests
        // set themselves.
        for (const auto* definition :
             {&UI_STATUS_BUTTON_SHOW_LABELS, &UI_STATUS_BUTTON_SHOW_ICONS,
              &UI_STATUS_BUTTON_ICON_SIZE, &UI_STATUS_BUTTONS_USE_THEME_HUE})
            config::ConfigManager::get(*definition)->disableEnvironmentOverride();
        // The sizes expected in layout() build on this 26: an icon-only button is 26 + 6 = 32
        // wide.
        setPreference(UI_STATUS_BUTTON_ICON_SIZE, 26);
        setPreference(UI_STATUS_BUTTONS_USE_THEME_HUE, false);
    }

    void layout_data()
    {
        QTest::addColumn<bool>("labels");
        QTest::addColumn<bool>("icons");
        QTest::newRow("icons only") << false << true;
        QTest::newRow("labels and icons") << true << true;
        QTest::newRow("labels only") << true << false;
    }

    void layout()
    {
        QFETCH(bool, labels);
        QFETCH(bool, icons);
        setPreference(UI_STATUS_BUTTON_SHOW_LABELS, labels);
        setPreference(UI_STATUS_BUTTON_SHOW_ICONS, icons);
        QToolButton button;
        // Hidden first, so the check below shows that styling brings a hidden button back.
        button.hide();
        ui::ThemeManager::styleStatusButton(&button, QStringLiteral("job"),
                                            QStringLiteral("running"), QString());
        QVERIFY(!button.isHidden());
        QCOMPARE(button.toolTip(), QStringLiteral("Running"));
        // Width is measured on "Complete" although the label is "Running", so the width does not
        // depend on the button's own state.
        const QSize text =
            QFontMetrics(button.font()).boundingRect(QStringLiteral("Complete")).size();
        // With labels, the wider of text and icon counts: a text 50 wide gives 50 + 6 = 56, and
        // one 20 wide gives 26 + 6 = 32.
        const int width = labels ? std::max(text.width(), 26) + 6 : 32;
        QCOMPARE(button.minimumWidth(), width);
        QCOMPARE(button.maximumWidth(), width);
        QCOMPARE(button.text(), labels ? QStringLiteral("Running") : QString());
        QCOMPARE(button.toolButtonStyle(),
                 labels ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
        QCOMPARE(button.icon().isNull(), !icons);
        if (icons) {
            QCOMPARE(button.iconSize(), QSize(26, 26));
            // With a text height of 15 the labelled button is at least 26 + 15 + 10 = 51 high.
            QCOMPARE(button.minimumHeight(), labels ? 26 + text.height() + 10 : 32);
        }
    }

    void bothOffHidesTheButtonOnly()
    {
        setPreference(UI_STATUS_BUTTON_SHOW_LABELS, false);
        setPreference(UI_STATUS_BUTTON_SHOW_ICONS, false);
        QToolButton button;
        // A marker text: it survives only if styling hides the button and leaves its other
        // properties untouched.
        button.setText(QStringLiteral("kept"));
        button.show();
        ui::ThemeManager::styleStatusButton(&button, QStringLiteral("worker"),
                                            QStringLiteral("idle"), QString());
        QVERIFY(button.isHidden());
        QCOMPARE(button.text(), QStringLiteral("kept"));
        QVERIFY(button.toolTip().isEmpty());
        QVERIFY(button.icon().isNull());
    }

    // With the theme hue on, the icon takes the state's colour; off, the window text colour.
    void themeHueTintsTheIcon()
    {
        setPreference(UI_STATUS_BUTTON_SHOW_LABELS, false);
        setPreference(UI_STATUS_BUTTON_SHOW_ICONS, true);
        auto manager = ui::ThemeManager::instance();
        manager->registerTheme(QStringLiteral("Hue"),
                               QStringLiteral("X { worker-status-color-locked: #ff0000; }"));
        manager->setTheme(QStringLiteral("Hue"));

        // Returns the first fully opaque pixel, row by row. Blended edge pixels are skipped as
        // their colour is less exact; an image without an opaque pixel yields an invalid colour.
        auto opaquePixel = [](const QToolButton& button) {
            const QImage image = button.icon().pixmap(QSize(26, 26)).toImage();
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixelColor(x, y).alpha() == 255)
                        return image.pixelColor(x, y);
            return QColor();
        };

        QToolButton button;
        setPreference(UI_STATUS_BUTTONS_USE_THEME_HUE, true);
        ui::ThemeManager::styleStatusButton(&button, QStringLiteral("worker"),
                                            QStringLiteral("locked"), QString());
        const QColor hued = opaquePixel(button);
        QVERIFY(hued.isValid());
        // Pure red has hue 0 and full saturation, while a grey pixel would report hue -1.
        // Lightness is left unchecked.
        QCOMPARE(hued.hslHue(), 0);
        QCOMPARE(hued.hslSaturation(), 255);

        // The same button is styled again, so the plain icon must replace the tinted one.
        setPreference(UI_STATUS_BUTTONS_USE_THEME_HUE, false);
        ui::ThemeManager::styleStatusButton(&button, QStringLiteral("worker"),
                                            QStringLiteral("locked"), QString());
        const QColor plain = button.palette().color(QPalette::WindowText);
        QCOMPARE(opaquePixel(button).rgb(), plain.rgb());
    }

    // The user button names its own icon; every state the lists show has one in the resources.
    void shippedIconsExist_data()
    {
        QTest::addColumn<QString>("icon");
        // The state names are capitalised as in the file names, since resource paths are case
        // sensitive.
        for (const char* state : {"Complete", "Failed", "Killed", "Pending", "Running", "Blocked"})
            QTest::newRow(state) << QStringLiteral("jobList/jobListStatus%1_64x64.png").arg(state);
        for (const char* state : {"Idle", "Running", "Down", "Locked", "Panic"})
            QTest::newRow(state)
                << QStringLiteral("workerList/workerListStatus%1_64x64.png").arg(state);
        for (const char* icon :
             {"jobList/jobListUser_64x64.png", "add.png", "remove.png", "edit.png", "save.png"})
            QTest::newRow(icon) << QString::fromLatin1(icon);
    }

    void shippedIconsExist()
    {
        QFETCH(QString, icon);
        // With icons and labels both off the button would be hidden without getting an icon, and
        // earlier tests leave labels off.
        setPreference(UI_STATUS_BUTTON_SHOW_ICONS, true);
        QToolButton button;
        // The state is "user" for every row; the icon argument alone selects the picture.
        ui::ThemeManager::styleStatusButton(&button, QStringLiteral("job"), QStringLiteral("user"),
                                            icon);
        // QIcon may return a pixmap smaller than the size asked for, and a null one when it has no
        // picture, so the size check below catches both.
        const QImage image = button.icon().pixmap(QSize(64, 64)).toImage();
        QCOMPARE(image.size(), QSize(64, 64));
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                opaque += image.pixelColor(x, y).alpha() > 0 ? 1 : 0;
        // Guards against a blank picture: 4096 / 20 is 204 in whole numbers, so at least 205
        // pixels must be other than fully transparent.
        QVERIFY2(opaque > 64 * 64 / 20, qPrintable(icon));
    }
};

// Written out because two test classes share one program and one QApplication, which must exist
// before either runs.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    int status = 0;
    {
        TestThemeManager test;
        // qExec() returns nonzero on failure; OR-ing the results runs both suites and keeps a
        // failure of the first from being overwritten by a pass of the second.
        status |= QTest::qExec(&test, argc, argv);
    }
    {
        TestStatusButtons test;
        status |= QTest::qExec(&test, argc, argv);
    }
    return status;
}

#include "tst_thememanager.moc"
