#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace platform {

// Modifier bits of a global hot key.
enum HotKeyModifier : quint16 { HOTKEY_ALT = 1, HOTKEY_CTRL = 2, HOTKEY_SHIFT = 4 };

struct HotKey
{
    quint16 modifiers = 0;
    // The character code of the key: "0" to "9" or "A" to "Z".
    quint16 key = 0;
};

// The key is the text's last character, a digit or an upper-case letter; the modifiers are the
// words SHIFT, CTRL and ALT found anywhere in the text. Nothing without a valid key or without
// a modifier.
std::optional<HotKey> parseHotKey(const QString& text);

// What the window system offers for global hot keys. At most one key per window.
class HotKeyBackend
{
public:
    virtual ~HotKeyBackend() = default;

    // False when the window system refused the key or the window holds one already.
    virtual bool registerHotKey(QWidget* window, const HotKey& hotKey) = 0;
    // False when the window holds no key or the window system refused.
    virtual bool unregisterHotKey(QWidget* window) = 0;
    // The key code a hot-key message carries; nothing for every other native message.
    virtual std::optional<quint16> hotKeyCode(const QByteArray& eventType, void* message) const = 0;
};

// The backend of the running platform (X11, or none where there is no X11 display), made on
// first use. Tests may put their own in place.
std::shared_ptr<HotKeyBackend> hotKeyBackend();
void setHotKeyBackend(const std::shared_ptr<HotKeyBackend>& backend);

// The key that hot-key messages are compared with: the last one parsed by a registration.
quint16 rememberedHotKey();

// Registers the shortcut text on the window. A refused registration is logged as a warning.
void registerGlobalHotKey(const QString& text, QWidget* window);
void unregisterGlobalHotKey(QWidget* window);
// True for every hot-key message; when its key is the remembered one the window's slot
// toggleMiniJobsView runs. False for all other messages.
bool handleHotKeyMessage(QWidget* mainWindow, const QByteArray& eventType, void* message);

} // namespace platform
