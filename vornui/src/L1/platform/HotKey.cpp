/*
 * Turns shortcut text into a key with modifiers, registers it through a replaceable backend and
 * reacts to the messages that come back. Two pieces of state outlast the calls: the backend slot
 * and the remembered key. Registration sets the key, and the message handler later compares
 * against it to decide whether the window is told.
 */
#include "platform/HotKey.h"

#include "platform/X11HotKeyBackend.h"

#include "logging/LogManager.h"
#include "util/Constants.h"

#include <QWidget>

#include <atomic>

namespace platform {

namespace {

std::atomic<quint16> g_rememberedKey{0};

// Where there is no X11 display (Wayland, offscreen) every registration fails.
class UnavailableHotKeyBackend : public HotKeyBackend
{
public:
    bool registerHotKey(QWidget*, const HotKey&) override { return false; }
    bool unregisterHotKey(QWidget*) override { return false; }
    std::optional<quint16> hotKeyCode(const QByteArray&, void*) const override
    {
        return std::nullopt;
    }
};

// Returned by reference, so that the lazy creation and the setter below change the same pointer.
std::shared_ptr<HotKeyBackend>& backendSlot()
{
    static std::shared_ptr<HotKeyBackend> backend;
    return backend;
}

} // namespace

std::optional<HotKey> parseHotKey(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QChar last = text.back();
    const bool digit = last >= QLatin1Char('0') && last <= QLatin1Char('9');
    const bool letter = last >= QLatin1Char('A') && last <= QLatin1Char('Z');
    if (!digit && !letter)
        return std::nullopt;
    HotKey hotKey;
    // For "CTRL+SHIFT+J" the key is 74, the code of J, and the modifiers become 4 | 2 = 6.
    // "CTRL+j" has already been turned away, as its last character is lower case.
    hotKey.key = last.unicode();
    if (text.contains(QLatin1String("SHIFT")))
        hotKey.modifiers |= HOTKEY_SHIFT;
    if (text.contains(QLatin1String("CTRL")))
        hotKey.modifiers |= HOTKEY_CTRL;
    if (text.contains(QLatin1String("ALT")))
        hotKey.modifiers |= HOTKEY_ALT;
    if (hotKey.modifiers == 0)
        return std::nullopt;
    return hotKey;
}

std::shared_ptr<HotKeyBackend> hotKeyBackend()
{
    std::shared_ptr<HotKeyBackend>& backend = backendSlot();
    if (!backend) {
        if (X11HotKeyBackend::isAvailable())
            backend = std::make_shared<X11HotKeyBackend>();
        else
            backend = std::make_shared<UnavailableHotKeyBackend>();
    }
    return backend;
}

void setHotKeyBackend(const std::shared_ptr<HotKeyBackend>& backend)
{
    // A null pointer empties the slot, and the next hotKeyBackend() call then chooses by platform
    // again.
    backendSlot() = backend;
}

quint16 rememberedHotKey()
{
    return g_rememberedKey;
}

void registerGlobalHotKey(const QString& text, QWidget* window)
{
    if (!window)
        return;
    const std::optional<HotKey> hotKey = parseHotKey(text);
    if (!hotKey)
        return;
    // Stored before the backend is asked, so a refused registration replaces the remembered key
    // too. Text that does not parse leaves the earlier one.
    g_rememberedKey = hotKey->key;
    if (!hotKeyBackend()->registerHotKey(window, *hotKey)) {
        logging::LogManager::log(LOG_LEVEL_WARNING,
                                 QStringLiteral("Can't register Windows hotkey %1").arg(text),
                                 QStringLiteral(__FILE__), __LINE__);
    }
}

// The remembered key stays as it is after this.
void unregisterGlobalHotKey(QWidget* window)
{
    if (!hotKeyBackend()->unregisterHotKey(window)) {
        logging::LogManager::log(LOG_LEVEL_WARNING,
                                 QStringLiteral("Can't unregister Windows hotkey."),
                                 QStringLiteral(__FILE__), __LINE__);
    }
}

bool handleHotKeyMessage(QWidget* mainWindow, const QByteArray& eventType, void* message)
{
    const std::optional<quint16> key = hotKeyBackend()->hotKeyCode(eventType, message);
    if (!key)
        return false;
    // The slot is looked up by name at run time, so renaming it in the window breaks this call
    // without a compile error.
    if (*key == g_rememberedKey && mainWindow)
        QMetaObject::invokeMethod(mainWindow, "toggleMiniJobsView");
    return true;
}

} // namespace platform
