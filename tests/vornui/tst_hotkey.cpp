/*
 * Checks how a text such as CTRL+SHIFT+J becomes a global hot key, how that key is registered and
 * remembered, and which window messages then toggle the main window's view. The platform functions
 * work through an installed backend, and the tests replace it with one that records registrations
 * and can refuse them. Warnings go to one shared logger that is emptied before each test, and the
 * backend is reset after each. The remembered key belongs to the whole process and is not reset,
 * so a test that depends on it registers a key first.
 */
#include "../tsm/RecordingLogger.h"

#include "platform/HotKey.h"

#include "logging/LogManager.h"
#include "util/Constants.h"

#include <QWidget>
#include <QtTest>

#include <optional>

namespace {

// A window system that takes every key and turns messages of type "test" into hot-key
// messages carrying the number they point at.
class RecordingBackend : public platform::HotKeyBackend
{
public:
    // Refused registrations are listed too, so the size counts attempts and not successes.
    QList<std::pair<QWidget*, platform::HotKey>> registered;
    int unregistered = 0;
    // The result of both registering and unregistering; false plays a system that refuses.
    bool accept = true;

    bool registerHotKey(QWidget* window, const platform::HotKey& hotKey) override
    {
        registered.append({window, hotKey});
        return accept;
    }
    bool unregisterHotKey(QWidget*) override
    {
        ++unregistered;
        return accept;
    }
    std::optional<quint16> hotKeyCode(const QByteArray& eventType, void* message) const override
    {
        if (eventType != "test")
            return std::nullopt;
        // The message must point at a quint16 that is still alive. An empty result means "not a
        // hot-key message", which differs from a hot key that is not the remembered one.
        return *static_cast<quint16*>(message);
    }
};

// Stands for the main window: counts the toggles the hot key asks for.
class ToggleCounter : public QWidget
{
    Q_OBJECT

public:
    int toggles = 0;

public slots:
    // The platform code cannot know this local class, so the slot has to be reached by its name;
    // renaming it would break the toggle tests.
    void toggleMiniJobsView() { ++toggles; }
};

} // namespace

class TestHotKey : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<RecordingLogger> m_warnings = std::make_shared<RecordingLogger>();

private slots:
    void initTestCase() { logging::LogManager::addLogger(LOG_LEVEL_WARNING, m_warnings); }

    void init() { m_warnings->clear(); }

    // Runs after each data row as well. Without it a recording backend would stay installed, and
    // withoutX11RegistrationFails would see its registration accepted.
    void cleanup() { platform::setHotKeyBackend(nullptr); }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        // The modifiers add up as bits: ALT 1, CTRL 2, SHIFT 4, so CTRL+SHIFT is 6 and all three
        // are 7. A row with -1 expects no hot key at all.
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("key");

        QTest::newRow("default") << "CTRL+SHIFT+J" << 6 << 74;
        QTest::newRow("lower case registers nothing") << "ctrl+shift+j" << -1 << -1;
        // Only the final character counts as the key: "1" has the code 49, and the F before it is
        // ignored.
        QTest::newRow("the key is the last character, not F1") << "CTRL+F1" << 2 << 49;
        QTest::newRow("order and separators do not matter") << "SHIFT CTRL J" << 6 << 74;
        QTest::newRow("no separators") << "CTRLSHIFTJ" << 6 << 74;
        QTest::newRow("alt") << "ALT+0" << 1 << 48;
        QTest::newRow("all three") << "ALT+CTRL+SHIFT+Z" << 7 << 90;
        QTest::newRow("no modifier") << "J" << -1 << -1;
        QTest::newRow("modifier words are case-sensitive") << "Ctrl+J" << -1 << -1;
        QTest::newRow("punctuation is no key") << "CTRL+." << -1 << -1;
        QTest::newRow("empty") << "" << -1 << -1;
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(int, modifiers);
        QFETCH(int, key);
        const std::optional<platform::HotKey> parsed = platform::parseHotKey(text);
        // A negative key stands for "no hot key", and the values are compared only when there is
        // one.
        QCOMPARE(parsed.has_value(), key >= 0);
        if (parsed) {
            QCOMPARE(int(parsed->modifiers), modifiers);
            QCOMPARE(int(parsed->key), key);
        }
    }

    void registrationRemembersTheKeyAndGrabsIt()
    {
        auto backend = std::make_shared<RecordingBackend>();
        platform::setHotKeyBackend(backend);
        QWidget window;
        platform::registerGlobalHotKey(QStringLiteral("ALT+CTRL+K"), &window);
        QCOMPARE(platform::rememberedHotKey(), quint16('K'));
        QCOMPARE(backend->registered.size(), 1);
        QCOMPARE(backend->registered.first().first, &window);
        // ALT is 1 and CTRL is 2, which makes 3.
        QCOMPARE(int(backend->registered.first().second.modifiers), 3);
        QVERIFY(m_warnings->entries().isEmpty());

        // Texts that register nothing leave the remembered key alone.
        platform::registerGlobalHotKey(QStringLiteral("ctrl+shift+j"), &window);
        platform::registerGlobalHotKey(QStringLiteral("J"), &window);
        platform::registerGlobalHotKey(QStringLiteral("CTRL+J"), nullptr);
        // The last call had a valid text but no window, and that must not change the remembered
        // key to J either.
        QCOMPARE(platform::rememberedHotKey(), quint16('K'));
        QCOMPARE(backend->registered.size(), 1);
        QVERIFY(m_warnings->entries().isEmpty());
    }

    void refusedRegistrationWarnsAndStillRemembers()
    {
        auto backend = std::make_shared<RecordingBackend>();
        backend->accept = false;
        platform::setHotKeyBackend(backend);
        QWidget window;
        platform::registerGlobalHotKey(QStringLiteral("CTRL+7"), &window);
        // The key is remembered although the backend refused it.
        QCOMPARE(platform::rememberedHotKey(), quint16('7'));
        platform::unregisterGlobalHotKey(&window);
        // Compared as a whole list, so the order counts and there may be no further warning. The
        // first message repeats the text as it was passed in.
        QCOMPARE(m_warnings->messages(), (QStringList{"Can't register Windows hotkey CTRL+7",
                                                      "Can't unregister Windows hotkey."}));
    }

    // Without an X11 display (offscreen here) there is no global hot key: registering fails
    // the way a refused registration does.
    void withoutX11RegistrationFails()
    {
        // The result depends on this platform, so it is checked first; on a real X11 display the
        // registration could succeed.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
        QWidget window;
        platform::registerGlobalHotKey(QStringLiteral("CTRL+SHIFT+J"), &window);
        QCOMPARE(platform::rememberedHotKey(), quint16('J'));
        QCOMPARE(m_warnings->messages(), QStringList{"Can't register Windows hotkey CTRL+SHIFT+J"});
        quint16 key = 'J';
        // The number matches the remembered key, so the message is turned down for want of a
        // display and not because of the key.
        QVERIFY(!platform::handleHotKeyMessage(&window, "xcb_generic_event_t", &key));
    }

    void messagesToggleOnlyForTheRememberedKey_data()
    {
        QTest::addColumn<QByteArray>("eventType");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<int>("toggles");

        QTest::newRow("remembered key") << QByteArray("test") << int('J') << true << 1;
        // Handled and toggling are separate: K is a hot-key message and is taken, but the
        // remembered key is J, so the view stays as it is.
        QTest::newRow("another hot key is taken but toggles nothing")
            << QByteArray("test") << int('K') << true << 0;
        QTest::newRow("other messages go on") << QByteArray("other") << int('J') << false << 0;
    }

    void messagesToggleOnlyForTheRememberedKey()
    {
        QFETCH(QByteArray, eventType);
        QFETCH(int, key);
        QFETCH(bool, handled);
        QFETCH(int, toggles);
        platform::setHotKeyBackend(std::make_shared<RecordingBackend>());
        ToggleCounter window;
        platform::registerGlobalHotKey(QStringLiteral("CTRL+SHIFT+J"), &window);
        // A variable of its own, because the backend reads the number through a pointer to exactly
        // this type.
        quint16 code = quint16(key);
        QCOMPARE(platform::handleHotKeyMessage(&window, eventType, &code), handled);
        QCOMPARE(window.toggles, toggles);
    }
};

QTEST_MAIN(TestHotKey)
#include "tst_hotkey.moc"
