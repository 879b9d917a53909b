/*
 * Tests global hot keys on X11 end to end: main starts a private X server, and the tests register
 * combinations for an owner window, press them through xdotool and watch its mini view appear or
 * hide. A second X connection checks the same grabs from outside, since the server refuses a
 * combination that another client already holds. Warnings collected by a shared recording logger
 * show whether a registration was accepted or refused. The server has to be running before the
 * application object exists and is stopped only after that object is destroyed.
 */
#include "../tsm/RecordingLogger.h"
#include "PrivateXServer.h"

#include "platform/HotKey.h"
#include "ui/MiniJobsView.h"
#include "ui/SettingsView.h"
#include "ui/widget/CustomModelViewDock.h"
#include "ui/widget/ShortcutRecorderWidget.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "config/InternalConfigManager.h"
#include "logging/LogManager.h"
#include "util/Constants.h"

#include <QDockWidget>
#include <QProcess>
#include <QSettings>
#include <QtTest>

#include <algorithm>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Stands for the main window: the hot key toggles its mini job window.
class OwnerWindow : public QWidget
{
    Q_OBJECT

public:
    // Being a member as well as a child widget, it is destroyed before the QWidget base and leaves
    // the parent's child list then, so the parent doesn't delete it a second time.
    ui::MiniJobsView mini{this};

public slots:
    void toggleMiniJobsView() { mini.toggle(); }
};

// Presses keys as a user would, through the X server's test extension.
void press(const QString& keys)
{
    // Blocks until xdotool exits; a missing or crashed tool gives a negative result and fails
    // here. QCOMPARE returns only from this helper, so the calling test runs on. The application
    // handles the key later, in its event loop, which is why callers poll for the effect.
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}), 0);
}

// A second client on the display, to hold or probe a key grab.
class OtherClient
{
public:
    // With a null display name xcb reads DISPLAY, so that variable must already name the test
    // server.
    OtherClient()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
    }
    // Disconnecting also makes the server drop this client's grabs, so none carries over into the
    // next test.
    ~OtherClient() { xcb_disconnect(m_connection); }

    // Grabs the key with exactly these modifiers on the root window; false when refused.
    bool grab(quint8 keycode, quint16 modifiers)
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        // The checked form keeps a refusal for xcb_request_check instead of putting it in the
        // event queue.
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(
            m_connection, 1, root, modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* error = xcb_request_check(m_connection, cookie);
        std::free(error);
        return error == nullptr;
    }

    // The key code of a Latin letter or digit (as its lower-case keysym).
    quint8 keycode(char character)
    {
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        // Both ends of the range are valid key codes, hence the extra one: 8 to 255 gives 248.
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto* mapping = xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, count),
            nullptr);
        const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping);
        quint8 found = 0;
        for (int index = 0; index < count * mapping->keysyms_per_keycode && !found; ++index) {
            // The table is flat, with a fixed number of keysyms for each key code. With 7 per code
            // and a minimum of 8, a match at index 15 gives 8 + 15 / 7 = 10. Zero stays free to
            // mean "not found", because X key codes start at 8.
            if (keysyms[index] == xcb_keysym_t(character))
                found = quint8(setup->min_keycode + index / mapping->keysyms_per_keycode);
        }
        // The keysyms pointer points into this reply, so it can be freed only after the search.
        std::free(mapping);
        return found;
    }

private:
    xcb_connection_t* m_connection;
};

} // namespace

class TestX11HotKey : public QObject
{
    Q_OBJECT

private:
    // Also handed to the log manager, so what the tests read and clear here is what logging fills.
    std::shared_ptr<RecordingLogger> m_warnings = std::make_shared<RecordingLogger>();
    QTemporaryDir m_folder;

private slots:
    void initTestCase()
    {
        // Closing the mini window writes the settings of this test.
        config::InternalConfigManager::processArguments(
            {QStringLiteral("test"), QStringLiteral("--config"),
             m_folder.filePath(QStringLiteral("settings.json"))});
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        logging::LogManager::addLogger(LOG_LEVEL_WARNING, m_warnings);
    }

    // Qt Test calls this before each test function, so a check for no warnings sees only those of
    // its own test.
    void init() { m_warnings->clear(); }

    void keyPressTogglesTheMiniView()
    {
        OwnerWindow owner;
        ui::MiniJobsView& mini = owner.mini;
        QCOMPARE(mini.windowTitle(), QStringLiteral("Mini VornUI"));
        // X11 keeps the opacity in 8 bits.
        QVERIFY(qAbs(mini.windowOpacity() - 0.95) < 0.005);
        QVERIFY(mini.windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(mini.jobDock()->features(), QDockWidget::NoDockWidgetFeatures);
        QVERIFY(!mini.isVisible());

        platform::registerGlobalHotKey(QStringLiteral("CTRL+SHIFT+J"), &owner);
        QVERIFY2(m_warnings->entries().isEmpty(), qPrintable(m_warnings->messages().join('\n')));

        press(QStringLiteral("ctrl+shift+j"));
        QTRY_VERIFY_WITH_TIMEOUT(mini.isVisible(), 10000);
        press(QStringLiteral("ctrl+shift+j"));
        QTRY_VERIFY_WITH_TIMEOUT(!mini.isVisible(), 10000);

        // Closing only hides it; the key brings it back.
        press(QStringLiteral("ctrl+shift+j"));
        QTRY_VERIFY_WITH_TIMEOUT(mini.isVisible(), 10000);
        // Closing has to come before the two restore checks: both restore calls return false for
        // an empty array, so they pass only if valid geometry and state were stored.
        QVERIFY(mini.close());
        QVERIFY(!mini.isVisible());
        const auto settings = config::InternalConfigManager::settings();
        QVERIFY(mini.restoreGeometry(settings->value("mini_geometry").toByteArray()));
        QVERIFY(mini.restoreState(settings->value("mini_windowState").toByteArray(), 0));
        press(QStringLiteral("ctrl+shift+j"));
        QTRY_VERIFY_WITH_TIMEOUT(mini.isVisible(), 10000);

        // One key per window: a second registration is refused. (Qt's own X11 warnings, such as
        // a focus change that a bare X server refuses, are not this check's business.)
        m_warnings->clear();
        platform::registerGlobalHotKey(QStringLiteral("CTRL+SHIFT+K"), &owner);
        QStringList hotKeyLines = m_warnings->messages();
        // The comparison below is for the exact list, so one leftover Qt line would fail it.
        hotKeyLines.erase(std::remove_if(hotKeyLines.begin(), hotKeyLines.end(),
                                         [](const QString& line) {
                                             return line.startsWith(QLatin1String("QXcb"));
                                         }),
                          hotKeyLines.end());
        QCOMPARE(hotKeyLines, QStringList{"Can't register Windows hotkey CTRL+SHIFT+K"});

        // Unregistered, the key is free for other programs again.
        OtherClient other;
        const quint8 j = other.keycode('j');
        // Key code 0 means "any key" in a grab request, so a failed lookup must not get as far as
        // the grabs below.
        QVERIFY(j != 0);
        QVERIFY(!other.grab(j, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT));
        m_warnings->clear();
        platform::unregisterGlobalHotKey(&owner);
        QVERIFY(m_warnings->entries().isEmpty());
        // The same request was refused before unregistering, so its success now shows that the
        // release reached the server. There is no polling, so it must have happened by the time
        // the call returned.
        QVERIFY(other.grab(j, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT));
    }

    // A combination recorded in the preferences with real keys moves the grab at once: the new
    // key calls the mini view up, the old one is free again.
    void settingsViewMovesTheGrab()
    {
        config::InternalConfigManager::setUseCentralizedPreferences(false);
        config::ConfigManager::load();
        // Set after load(), so that loading can't replace it.
        config::ConfigManager::get(UI_MINIUI_SHORTCUT)->setValue(QStringLiteral("CTRL+SHIFT+J"));
        OwnerWindow owner;
        platform::registerGlobalHotKey(QStringLiteral("CTRL+SHIFT+J"), &owner);
        OtherClient other;
        const quint8 j = other.keycode('j');
        QVERIFY(!other.grab(j, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT));
        {
            // The inner scope destroys the view before the new combination is pressed again, so
            // that press can't land in the recorder.
            ui::SettingsView view(&owner);
            view.show();
            view.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&view));
            view.shortcutRecorder()->setFocus();
            // xdotool's keys go to the focused window, so the recorder must have focus before the
            // press.
            QTRY_VERIFY(view.shortcutRecorder()->hasFocus());
            press(QStringLiteral("ctrl+shift+l"));
            // The recorder writes the modifiers in its own order: ctrl+shift+l is expected back as
            // SHIFT+CTRL+L, in the text and in the stored value.
            QTRY_COMPARE_WITH_TIMEOUT(view.shortcutRecorder()->text(),
                                      QStringLiteral("SHIFT+CTRL+L"), 10000);
            QCOMPARE(config::ConfigManager::get(UI_MINIUI_SHORTCUT)->value(),
                     QVariant(QStringLiteral("SHIFT+CTRL+L")));
        }
        QVERIFY(other.grab(j, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT));
        QVERIFY(!owner.mini.isVisible());
        press(QStringLiteral("ctrl+shift+l"));
        QTRY_VERIFY_WITH_TIMEOUT(owner.mini.isVisible(), 10000);
        platform::unregisterGlobalHotKey(&owner);
    }

    void keyOfAWindowThatIsGoneIsReleased()
    {
        OtherClient other;
        const quint8 eight = other.keycode('8');
        {
            OwnerWindow owner;
            platform::registerGlobalHotKey(QStringLiteral("CTRL+8"), &owner);
            QVERIFY(m_warnings->entries().isEmpty());
            // The refusal shows that the key is really held, without which the final grab would
            // prove nothing.
            QVERIFY(!other.grab(eight, XCB_MOD_MASK_CONTROL));
        }
        // Nothing unregistered the key explicitly; destroying the owner alone has to free it.
        QVERIFY(other.grab(eight, XCB_MOD_MASK_CONTROL));
    }

    void keyHeldByAnotherProgramIsRefused()
    {
        OtherClient other;
        // The other client must grab first, as the server favours whoever holds the combination.
        QVERIFY(other.grab(other.keycode('5'), XCB_MOD_MASK_1 | XCB_MOD_MASK_CONTROL));
        OwnerWindow owner;
        platform::registerGlobalHotKey(QStringLiteral("ALT+CTRL+5"), &owner);
        QCOMPARE(m_warnings->messages(), QStringList{"Can't register Windows hotkey ALT+CTRL+5"});
        // The key is remembered even though its registration was refused, and without modifiers:
        // just the character code, 53 for '5'.
        QCOMPARE(platform::rememberedHotKey(), quint16('5'));
        m_warnings->clear();
        platform::unregisterGlobalHotKey(&owner);
        // No grab was obtained, so unregistering is expected to warn too.
        QCOMPARE(m_warnings->messages(), QStringList{"Can't unregister Windows hotkey."});
    }
};

int main(int argc, char** argv)
{
    if (!privatex::startServer()) {
        std::fprintf(stderr, "cannot start Xvfb\n");
        privatex::stopServer();
        return 1;
    }
    // Declared outside the block so that the result outlives the application, whose X connection
    // must close before the server stops.
    int result = 0;
    {
        QApplication app(argc, argv);
        TestX11HotKey test;
        result = QTest::qExec(&test, argc, argv);
    }
    privatex::stopServer();
    return result;
}

#include "tst_x11hotkey.moc"
