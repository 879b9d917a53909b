// The preferences dialog over the built-in preferences held in the test cluster's PostgreSQL
// (a settings file of the test's own beside it): tabs and sections, Reset, the show-dialog
// reset, the apply step and the theme, the mini job view shortcut through a recording hot-key
// backend, the viewers button, key presses, and screenshots of every tab in both shipped themes.
#include "../preference/PreferenceStoreFixture.h"

#include "ShippedThemes.h"

#include "ui/SettingsView.h"
#include "ui/ThemeManager.h"
#include "ui/dialog/ExternalViewerDialogs.h"
#include "ui/dialog/SmallDialogs.h"
#include "ui/util/ConfirmWithDontAsk.h"
#include "ui/util/ModalDialogs.h"
#include "ui/widget/IntWidget.h"
#include "ui/widget/ShortcutRecorderWidget.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "config/InternalConfigManager.h"
#include "config/pack/CentralizedConfig.h"
#include "config/pack/LocalConfig.h"
#include "config/pack/MemoryConfig.h"
#include "platform/HotKey.h"
#include "preference/PreferenceManager.h"
#include "python/PythonEnvironment.h"
#include "util/Constants.h"
#include "util/PythonModules.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using config::ConfigManager;
using ui::SettingsView;

namespace {

// Goes in front of the key of each value these tests add, so it cannot clash with a built-in one;
// lookups through SettingsView::editor() need the prefixed key, such as "TSTSV_twin_b".
const QString PREFIX = QStringLiteral("TSTSV_");

// Takes every key without asking a window system.
class RecordingBackend : public platform::HotKeyBackend
{
public:
    // Calls in order of arrival, written as text so that a test can compare the whole sequence at
    // once. A test clears it just before the action it measures.
    QStringList calls;

    bool registerHotKey(QWidget*, const platform::HotKey& hotKey) override
    {
        // The modifiers come out as a decimal number and the key as its character, so an expected
        // entry has to be built from the same flag constants, as
        // newShortcutIsStoredAndRegisteredAtOnce does.
        calls << QStringLiteral("register %1 %2").arg(hotKey.modifiers).arg(QChar(hotKey.key));
        return true;
    }
    bool unregisterHotKey(QWidget*) override
    {
        calls << QStringLiteral("unregister");
        return true;
    }
    std::optional<quint16> hotKeyCode(const QByteArray&, void*) const override
    {
        // No native event is recognised as a hot key, so a shortcut registered during the run
        // cannot fire.
        return std::nullopt;
    }
};

// Adds a visible value held in memory to the process-wide ConfigManager and returns it. Nothing
// takes it out again, so the views of all later tests see it too. For key "twin_a" the definition
// holds "TSTSV_twin_a" as the key and plain "twin_a" in the field after it.
std::shared_ptr<config::IConfig> memoryValue(const QString& area, const QString& section,
                                             const QString& key, const QVariant& defaultValue,
                                             int order)
{
    auto value = std::make_shared<config::pack::MemoryConfig>(
        ConfigDefinition{area, section, PREFIX + key, key, QStringLiteral("About %1").arg(key),
                         defaultValue, order, true});
    // Hidden values get no row, so visibility is set before a view can be built over the value.
    value->setVisible(true);
    ConfigManager::add(value);
    return value;
}

// Texts in tab order, so comparing the list checks the order of the tabs as well as their names.
QStringList tabTexts(const QTabWidget* tabs)
{
    QStringList texts;
    for (int index = 0; index < tabs->count(); ++index)
        texts << tabs->tabText(index);
    return texts;
}

// Finds the area's page by its exact tab text and returns the first tab widget beneath it, which
// holds the sections. The result is null when the area has no tab; callers use it directly, so
// they must name an area that has one.
QTabWidget* sectionTabs(const SettingsView& view, const QString& area)
{
    for (int index = 0; index < view.tabs()->count(); ++index) {
        if (view.tabs()->tabText(index) == area)
            return view.tabs()->widget(index)->findChild<QTabWidget*>();
    }
    return nullptr;
}

QAbstractButton* resetButton(const SettingsView& view)
{
    // Looked up by object name and used without a null check, so the dialog's box has to keep the
    // name "buttonBox".
    return view.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
        ->button(QDialogButtonBox::Reset);
}

} // namespace

// Runs SettingsView against state that belongs to the whole process: ConfigManager, the theme, the
// hot-key backend, the local settings and the database. Qt Test runs the slots in declaration
// order, and that order matters: screenshots come before any test adds preferences, and the reset
// test uses a value added by the tab test. A test that changes a built-in preference puts it back
// before it ends. Message requests go to m_asked and are answered with m_answer instead of opening
// a box.
class TestSettingsView : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    // Shared with the platform layer, so the fixture can go on reading the calls after handing the
    // backend over.
    std::shared_ptr<RecordingBackend> m_hotKeys = std::make_shared<RecordingBackend>();
    QList<ui::util::MessageRequest> m_asked;
    // Read at the moment a question is asked, so a test sets it before the click. init() does not
    // restore it: after the reset test it stays at Yes.
    QMessageBox::StandardButton m_answer = QMessageBox::No;
    // Holds the replacement for modal boxes in place; its function captures this, so it must not
    // outlive the fixture.
    std::unique_ptr<ui::util::ScopedModalAnswers> m_answers;

    // The current user's own values of the built-in preferences, which Reset writes.
    static bool clearMyValues()
    {
        // Joins the values to their preferences to filter by key: keys starting with "tst" are
        // spared, and the user name is compared without regard to case. Shared definitions in the
        // preferences table are not touched.
        return testcluster::exec(QStringLiteral("DELETE FROM preference_values v USING preferences "
                                                "p WHERE p.id = v.preference AND lower(v.\"user\") "
                                                "= lower(?) AND p.key NOT LIKE 'tst%'"),
                                 {util::currentUserName()});
    }

private slots:
    void initTestCase()
    {
        // A failure here keeps all test functions from running, so a machine without the needed
        // server reports the reason once.
        QVERIFY2(testcluster::missing().isEmpty(), qPrintable(testcluster::missing()));
        // Stored maps are read by the interpreter; the program starts it before anything else.
        python::PythonEnvironment::start();
        testcluster::pointStoreAt(m_folder, testcluster::host(), testcluster::prefsPassword());
        QVERIFY(preference::PreferenceManager::instance());
        QVERIFY(config::InternalConfigManager::useCentralizedPreferences());
        // A run that was aborted never reached cleanupTestCase, and its leftover values would
        // replace the defaults. They have to go before load() below reads the preferences.
        QVERIFY(clearMyValues());
        ConfigManager::load();
        // Makes sure the built-in preferences really come from the database; with another kind of
        // value the later checks of stored data would prove nothing.
        QCOMPARE(ConfigManager::get(UI_FONT_SIZE)->configType(), CONFIG_TYPE_CENTRALIZED);
        platform::setHotKeyBackend(m_hotKeys);
        // A real modal box would block the run with nobody to click it. Each request is noted
        // first, then answered.
        m_answers = std::make_unique<ui::util::ScopedModalAnswers>(
            [this](const ui::util::MessageRequest& request) {
                m_asked << request;
                return m_answer;
            });
        // Both themes are registered up front because screenshotsOfEveryTab switches between them
        // by name.
        ui::ThemeManager::instance()->registerTheme(QStringLiteral("Blue"),
                                                    readShippedTheme(QStringLiteral("Blue")));
        ui::ThemeManager::instance()->registerTheme(QStringLiteral("Dark"),
                                                    readShippedTheme(QStringLiteral("Dark")));
        ui::ThemeManager::instance()->setTheme(QStringLiteral("Blue"));
    }

    void cleanupTestCase()
    {
        m_answers.reset();
        QVERIFY(clearMyValues());
    }

    // Qt Test calls this before each test function, so the counts and first() in a test refer to
    // its own questions.
    void init() { m_asked.clear(); }

    // First, before the tests add preferences of their own.
    void screenshotsOfEveryTab()
    {
        // The default folder applies only when the variable is not set at all.
        const QString folder =
            qEnvironmentVariable("VORNUI_SCREENSHOTS", QDir::currentPath() + "/screenshots");
        // Saving an image does not create folders. mkpath makes missing parents too and accepts a
        // folder that already exists.
        QDir().mkpath(folder);
        for (const QString& theme : {QStringLiteral("Blue"), QStringLiteral("Dark")}) {
            ui::ThemeManager::instance()->setTheme(theme);
            ui::dialog::ConfigureExternalViewersDialog viewers(
                {{"djv", ui::ExternalViewer("djv", "/usr/bin/djv", "{FRAME_FILEPATH}", true)},
                 {"mplay", ui::ExternalViewer("mplay", "/opt/hfs/bin/mplay",
                                              "{FRAME_HASHED_FILEPATH}", false)}});
            // show() and not exec(), which would wait for the dialog to be closed.
            viewers.show();
            QVERIFY(QTest::qWaitForWindowExposed(&viewers));
            QVERIFY(viewers.grab().save(QStringLiteral("%1/viewers-%2.png").arg(folder, theme)));
            ui::dialog::AddExternalViewerDialog add("djv", "/usr/bin/djv",
                                                    "-s {FRAME_START} \"{FRAME_FILEPATH}\"");
            add.show();
            QVERIFY(QTest::qWaitForWindowExposed(&add));
            QVERIFY(add.grab().save(QStringLiteral("%1/addviewer-%2.png").arg(folder, theme)));

            // Built after the theme is set and destroyed at the end of each round, so no view
            // lives through a theme switch.
            SettingsView view;
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            for (int index = 0; index < view.tabs()->count(); ++index) {
                view.tabs()->setCurrentIndex(index);
                // Each area page has an inner tab widget, even with a single section, where just
                // its tab bar is hidden.
                QTabWidget* sections = view.tabs()->widget(index)->findChild<QTabWidget*>();
                for (int section = 0; section < sections->count(); ++section) {
                    sections->setCurrentIndex(section);
                    // One picture for each section, numbered from 0 within its area: the first
                    // section of the UI tab in the second round becomes settings-Dark-UI-0.png.
                    QVERIFY(view.grab().save(QStringLiteral("%1/settings-%2-%3-%4.png")
                                                 .arg(folder, theme, view.tabs()->tabText(index))
                                                 .arg(section)));
                }
            }
        }
        // Later tests expect the theme that initTestCase left.
        ui::ThemeManager::instance()->setTheme(QStringLiteral("Blue"));
    }

    void areasBecomeTabsAndSectionsInnerTabs()
    {
        // An area without a tab, and a section of two values sharing one order.
        memoryValue(QStringLiteral("Model"), QStringLiteral("Columns"), QStringLiteral("model"), 1,
                    0);
        // Both twins have order 0 in the same section, so they compete for one row, which goes to
        // twin_b.
        memoryValue(CONFIG_AREA_PLUGINS, QStringLiteral("Twins"), QStringLiteral("twin_a"), 1, 0);
        memoryValue(CONFIG_AREA_PLUGINS, QStringLiteral("Twins"), QStringLiteral("twin_b"), 2, 0);

        SettingsView view;
        QCOMPARE(view.windowTitle(), QStringLiteral("Preferences"));
        QCOMPARE(tabTexts(view.tabs()),
                 (QStringList{"UI", "Vorn", "Customization", "Plugins", "Filtering"}));
        QCOMPARE(view.tabs()->currentIndex(), 0);
        // The sections are not in alphabetical order, so this list also pins the sequence in which
        // they appear.
        QCOMPARE(tabTexts(sectionTabs(view, "Vorn")),
                 (QStringList{"Supervisor", "Log updating", "Optimize updates", "Advanced"}));
        // isHidden() tells whether the bar was hidden explicitly. isVisible() would be false for
        // both bars, since this view is never shown.
        QVERIFY(sectionTabs(view, "Filtering")->tabBar()->isHidden());
        QVERIFY(!sectionTabs(view, "Vorn")->tabBar()->isHidden());
        // The locally held table type and the database's type both have an editor.
        QVERIFY(view.editor(CONFIG_AREA_VORN, UI_JOB_COLUMN_FILTERS.key));
        // A string map the database records as "stringmap" is edited as pairs, not as checks.
        QWidget* remapping = view.editor(CONFIG_AREA_CUSTOMIZATION, UI_VIEWER_PATH_REMAPPING.key);
        QVERIFY(remapping);
        // The two map editors are told apart by the buttons beside them: one for adding pairs
        // belongs here, one for ticking all entries does not.
        QVERIFY(!remapping->parentWidget()->findChild<QToolButton*>(QStringLiteral("allButton")));
        QVERIFY(remapping->parentWidget()->findChild<QToolButton*>(QStringLiteral("addButton")));
        // Hidden preferences have no row; of two with one order the key sorting last has.
        QVERIFY(!view.editor(CONFIG_AREA_UI, UI_MINIUI_SHORTCUT.key));
        QVERIFY(!view.editor(CONFIG_AREA_CUSTOMIZATION, UI_EXTERNAL_VIEWERS.key));
        QVERIFY(!view.editor(CONFIG_AREA_PLUGINS, PREFIX + "twin_a"));
        QVERIFY(view.editor(CONFIG_AREA_PLUGINS, PREFIX + "twin_b"));
        QVERIFY(view.findChild<QToolButton*>(QStringLiteral("configureExternalViewersButton")));
        QVERIFY(view.findChild<QToolButton*>(QStringLiteral("resetShowDialogButton")));
        // The shortcut has no row of its own, yet the recorder has to start with the stored value.
        QCOMPARE(view.shortcutRecorder()->text(),
                 ConfigManager::get(UI_MINIUI_SHORTCUT)->value().toString());

        view.selectTab(QStringLiteral("Vorn"));
        QCOMPARE(view.tabs()->currentIndex(), 1);
        // Tab 1 is already current, so what this pins is that a differently cased name does not
        // move the selection away.
        view.selectTab(QStringLiteral("vorn"));
        QCOMPARE(view.tabs()->currentIndex(), 1);
    }

    // An area whose values are all hidden gets no tab (its section pages go with it); UI and
    // Customization always get theirs.
    void areaWithoutRowsGetsNoTab()
    {
        // Remembers just the values hidden here. Others, such as the external viewers, were hidden
        // before and must stay so when visibility is restored.
        QList<std::shared_ptr<config::IConfig>> hidden;
        for (const QString& area : {CONFIG_AREA_PLUGINS, CONFIG_AREA_CUSTOMIZATION}) {
            for (const auto& value : ConfigManager::areas().value(area)) {
                if (value->isVisible()) {
                    value->setVisible(false);
                    hidden << value;
                }
            }
        }
        {
            // Visibility is read while the view is built, so the values are hidden before this and
            // shown again after the view is gone.
            SettingsView view;
            QCOMPARE(tabTexts(view.tabs()),
                     (QStringList{"UI", "Vorn", "Customization", "Filtering"}));
        }
        for (const auto& value : hidden)
            value->setVisible(true);
    }

    // Read back from the settings file a whole number is a double; the view still edits it as
    // the integer its definition declares, and writes an integer.
    void localNumbersKeepTheirDeclaredType()
    {
        const ConfigDefinition own{CONFIG_AREA_FILTERING,
                                   QStringLiteral("Filter"),
                                   PREFIX + "local_count",
                                   QStringLiteral("Local count"),
                                   QString(),
                                   3,
                                   99,
                                   true};
        // Written straight to the settings before the LocalConfig exists, so the value starts from
        // a stored 5.0 and not from the integer default 3.
        config::InternalConfigManager::settings()->setValue(own.key, 5.0);
        auto value = std::make_shared<config::pack::LocalConfig>(own);
        value->setVisible(true);
        QCOMPARE(value->value(), QVariant(5.0));
        // Confirms the starting point: unless the value really reads as a double, the integer
        // checks below would show nothing.
        QCOMPARE(value->typeName(), QStringLiteral("double"));
        ConfigManager::add(value);
        {
            SettingsView view;
            auto* spin =
                qobject_cast<ui::widget::IntWidget*>(view.editor(CONFIG_AREA_FILTERING, own.key));
            QVERIFY(spin);
            QCOMPARE(spin->value(), 5);
            // The change reaches the value at once, without closing the view; the stored 6 must be
            // an int and not 6.0.
            spin->spinBox()->setValue(6);
            QCOMPARE(value->value().userType(), int(QMetaType::Int));
            // The value stays registered, so it is hidden to keep its row out of the views of
            // later tests.
            value->setVisible(false);
        }
    }

    // No keeps everything; Yes resets every visible, writable value, refreshes the editors that
    // exist and leaves hidden ones alone, with values of areas without a tab among them.
    void resetAsksThenResetsAndRefreshes()
    {
        const auto fontSize = ConfigManager::get(UI_FONT_SIZE);
        const auto shortcut = ConfigManager::get(UI_MINIUI_SHORTCUT);
        // The value that areasBecomeTabsAndSectionsInnerTabs registered, so that test has to run
        // first. Its area has no tab, but it is visible and therefore part of a reset.
        const auto model = ConfigManager::get(ConfigDefinition{QStringLiteral("Model"),
                                                               QStringLiteral("Columns"),
                                                               PREFIX + "model",
                                                               {},
                                                               {},
                                                               1,
                                                               0,
                                                               true});
        SettingsView view;
        auto* fontEditor =
            qobject_cast<ui::widget::IntWidget*>(view.editor(CONFIG_AREA_UI, UI_FONT_SIZE.key));
        QVERIFY(fontEditor);
        const int defaultSize = UI_FONT_SIZE.defaultValue.toInt();
        // Three above the default, so that both "unchanged" after No and "reset" after Yes can be
        // told apart.
        fontEditor->spinBox()->setValue(defaultSize + 3);
        QCOMPARE(fontSize->value().toInt(), defaultSize + 3);
        // Also moved off its default: a hidden value that already had it could not show that Reset
        // leaves it alone.
        shortcut->setValue(QStringLiteral("CTRL+ALT+Q"));
        model->setValue(7);

        m_answer = QMessageBox::No;
        resetButton(view)->click();
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(m_asked.first().title, QStringLiteral("Reset all preferences?"));
        QCOMPARE(m_asked.first().text,
                 QStringLiteral("This will reset all preferences to their default values, are "
                                "you sure you want to continue?"));
        QCOMPARE(m_asked.first().buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(fontSize->value().toInt(), defaultSize + 3);

        m_answer = QMessageBox::Yes;
        resetButton(view)->click();
        QCOMPARE(fontSize->value().toInt(), defaultSize);
        // The editor existed before the reset, so it has to follow the value without the view
        // being rebuilt.
        QCOMPARE(fontEditor->value(), defaultSize);
        QCOMPARE(model->value(), QVariant(1));
        QCOMPARE(shortcut->value(), QVariant(QStringLiteral("CTRL+ALT+Q")));
        // What was reset is in the database.
        preference::PreferenceManager::refresh();
        // A new object over the same definition, read after the refresh, so the answer does not
        // come from the instance that was reset.
        QCOMPARE(config::pack::CentralizedConfig(UI_FONT_SIZE).value().toInt(), defaultSize);
        // Reset skipped this hidden value, so it is put back by hand.
        shortcut->setValue(UI_MINIUI_SHORTCUT.defaultValue);

        // Close reports a click too, and does nothing.
        const int asked = m_asked.size();
        view.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close)->click();
        QCOMPARE(m_asked.size(), asked);
    }

    void showDialogResetShowsEveryQuestionAgain()
    {
        const auto settings = config::InternalConfigManager::settings();
        settings->setValue(QStringLiteral("showDialog/removeJobs"), false);
        settings->setValue(QStringLiteral("showDialog/killJobs"), false);
        // Outside the "showDialog/" group, so it must keep its false.
        settings->setValue(QStringLiteral("otherChoice"), false);
        SettingsView view;
        view.findChild<QToolButton*>(QStringLiteral("resetShowDialogButton"))->click();
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(m_asked.first().title, QStringLiteral("Show dialog settings reset"));
        QCOMPARE(m_asked.first().text, QStringLiteral("The Vorn UI will now display all dialogs"));
        QCOMPARE(settings->value(QStringLiteral("showDialog/removeJobs")), QVariant(true));
        QCOMPARE(settings->value(QStringLiteral("showDialog/killJobs")), QVariant(true));
        QCOMPARE(settings->value(QStringLiteral("otherChoice")), QVariant(false));

        // The question shows again instead of assuming yes.
        bool shown = false;
        // Queued before the call because confirmWithDontAsk blocks in the box's own event loop,
        // where this then runs. The question opens a real QMessageBox and does not pass through
        // m_answers.
        QTimer::singleShot(0, [&shown] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            shown = box != nullptr;
            if (box)
                box->button(QMessageBox::No)->click();
        });
        bool ran = false;
        // Uses a key that was false until the reset; still false, it would skip the box and run
        // the action straight away.
        ui::util::confirmWithDontAsk(QStringLiteral("Remove?"), QStringLiteral("Remove"), QString(),
                                     QStringLiteral("showDialog/removeJobs"),
                                     [&ran] { ran = true; });
        QVERIFY(shown);
        QVERIFY(!ran);
    }

    // Closing shows the wait message, runs every apply function and applies the theme again only
    // after a look preference changed.
    void applyStepRunsApplyFunctionsAndThemeOnlyOnLookChanges()
    {
        const auto counted =
            memoryValue(CONFIG_AREA_UI, QStringLiteral("Tests"), QStringLiteral("applied"), 1, 0);
        int applied = 0;
        QString waitText;
        // Runs while the view applies its settings, the one moment the wait dialog can be caught
        // on screen, so its text is copied here for the check afterwards.
        counted->setApplyFunction([&](config::IConfig*) {
            ++applied;
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* wait = qobject_cast<ui::dialog::ScopedMessageDialog*>(top);
                    wait && wait->isVisible())
                    waitText = wait->messageText()->text();
            }
        });
        QSignalSpy themed(ui::ThemeManager::instance().get(), &ui::ThemeManager::themeChanged);
        {
            // Never shown: building and destroying the view is enough to run the apply step.
            SettingsView view;
        }
        QCOMPARE(applied, 1);
        QCOMPARE(waitText, QStringLiteral("Please wait while settings are applied..."));
        QCOMPARE(themed.count(), 0);

        {
            SettingsView view;
            auto* size =
                qobject_cast<ui::widget::IntWidget*>(view.editor(CONFIG_AREA_UI, UI_FONT_SIZE.key));
            size->spinBox()->setValue(size->value() + 1);
        }
        // The apply functions run on each close, with or without a change; only the theme depends
        // on one. The font size went up by 1, hence exactly one themeChanged.
        QCOMPARE(applied, 2);
        QCOMPARE(themed.count(), 1);
        ConfigManager::get(UI_FONT_SIZE)->resetToDefault();
        // The function captures locals of this test by reference while the value stays registered;
        // the next view to close would call it after they are gone.
        counted->setApplyFunction({});
    }

    void newShortcutIsStoredAndRegisteredAtOnce()
    {
        QWidget window;
        SettingsView view(&window);
        // Drops what building the view or earlier tests recorded, leaving only the calls the key
        // press causes.
        m_hotKeys->calls.clear();
        QTest::keyClick(view.shortcutRecorder(), Qt::Key_K,
                        Qt::ControlModifier | Qt::ShiftModifier);
        // The recorder writes SHIFT before CTRL, however the modifiers are given.
        QCOMPARE(ConfigManager::get(UI_MINIUI_SHORTCUT)->value(),
                 QVariant(QStringLiteral("SHIFT+CTRL+K")));
        // The old shortcut is released before the new one is taken, and both happen while the view
        // is still open.
        QCOMPARE(m_hotKeys->calls, (QStringList{"unregister", QStringLiteral("register %1 K")
                                                                  .arg(platform::HOTKEY_CTRL |
                                                                       platform::HOTKEY_SHIFT)}));
        ConfigManager::get(UI_MINIUI_SHORTCUT)->setValue(UI_MINIUI_SHORTCUT.defaultValue);
    }

    void keyPressesDoNotCloseIt()
    {
        SettingsView view;
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // A plain QDialog rejects itself on Escape, and Return presses its default button.
        QTest::keyClick(&view, Qt::Key_Escape);
        QTest::keyClick(&view, Qt::Key_Return);
        QVERIFY(view.isVisible());
        // A dialog that was never finished also reports Rejected, so this only rules out an
        // accept; the visibility check above covers Escape.
        QCOMPARE(view.result(), int(QDialog::Rejected));
    }

    // However the viewers dialog closes, its list is stored in the canonical form.
    void viewersButtonStoresTheDialogsList()
    {
        // The view's part only: no refresh from the database in the middle of it (a slow machine
        // passes the interval).
        config::pack::CentralizedConfig::setRefreshInterval(3600 * 1000);
        const auto viewers = ConfigManager::get(UI_EXTERNAL_VIEWERS);
        // "Damaged" has two parts where "Kept" has three, so it is dropped. In "Kept", "TRUE"
        // becomes "true" and each quotation mark becomes ||INVERTED_COMMAS||.
        viewers->setValue(
            QVariantMap{{"Damaged", "true%SEPARATOR%/bin/x"},
                        {"Kept", "TRUE%SEPARATOR%/bin/k%SEPARATOR%\"{FRAME_PATH}\""}});
        SettingsView view;
        // Stays -1 if the dialog never opens, which an empty table with 0 rows would not show.
        int rows = -1;
        QTimer::singleShot(0, [&rows] {
            if (auto* dialog = qobject_cast<ui::dialog::ConfigureExternalViewersDialog*>(
                    QApplication::activeModalWidget())) {
                rows = dialog->table()->rowCount();
                // Rejected on purpose: the list must be stored even when the dialog is cancelled.
                dialog->reject();
            }
        });
        view.findChild<QToolButton*>(QStringLiteral("configureExternalViewersButton"))->click();
        QCOMPARE(rows, 1);
        QCOMPARE(viewers->value().toMap(),
                 (QVariantMap{{"Kept", "true%SEPARATOR%/bin/k%SEPARATOR%||INVERTED_COMMAS||{"
                                       "FRAME_PATH}||INVERTED_COMMAS||"}}));
        // And so it reads back from the database.
        config::pack::CentralizedConfig::setRefreshInterval(-1);
        QCOMPARE(viewers->value().toMap(),
                 (QVariantMap{{"Kept", "true%SEPARATOR%/bin/k%SEPARATOR%||INVERTED_COMMAS||{"
                                       "FRAME_PATH}||INVERTED_COMMAS||"}}));
        // The list was written to the database, so it is emptied for whatever runs next.
        viewers->setValue(QVariantMap());
        // The interval is shared by all centralized values, so the default has to come back.
        config::pack::CentralizedConfig::setRefreshInterval(
            config::pack::CentralizedConfig::DEFAULT_REFRESH_INTERVAL_MS);
    }
};

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestSettingsView)
#include "tst_settingsview.moc"
