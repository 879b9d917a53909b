/*
 * Grabs keys on the X root window and brings their presses to the widgets that registered them.
 * The list m_grabs ties it together: registering and unregistering change it, and the event filter
 * looks up incoming key codes in it through hotKeyCode. The application object must exist before
 * the backend is built, since the constructor installs the filter there. Registering uses the X
 * connection unasked, so isAvailable has to be true by then.
 */
#include "platform/X11HotKeyBackend.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QX11Info>

#include <xcb/xcb.h>

#include <cstdlib>

namespace platform {

namespace {

// Lock and NumLock change nothing the user means; the key is grabbed with each of them too.
const quint16 IGNORED_MODIFIER_SETS[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                         XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

// Alt is taken to be Mod1. Ctrl with Alt gives 4 | 8 = 12.
quint16 modifierMask(quint16 modifiers)
{
    quint16 mask = 0;
    if (modifiers & HOTKEY_ALT)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & HOTKEY_CTRL)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & HOTKEY_SHIFT)
        mask |= XCB_MOD_MASK_SHIFT;
    return mask;
}

// The key code that produces the character, in either letter case; 0 when no key does.
quint8 keycodeFor(xcb_connection_t* connection, quint16 character)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    // X key codes lie between 8 and 255, so the count is at most 248 and fits the quint8 of the
    // request.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, quint8(count)),
        nullptr);
    if (!mapping)
        return 0;
    // Letters and digits have the keysyms of their Latin-1 character codes.
    const xcb_keysym_t upper = character;
    const xcb_keysym_t lower = QChar(character).toLower().unicode();
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping);
    const int perKeycode = mapping->keysyms_per_keycode;
    quint8 found = 0;
    for (int index = 0; index < count && !found; ++index) {
        for (int column = 0; column < perKeycode; ++column) {
            // The table is flat, one row of perKeycode entries for each key code. With a minimum
            // of 8, row 30 is key code 38. The columns are the key's shift levels and groups, so a
            // match in any of them counts.
            const xcb_keysym_t keysym = keysyms[index * perKeycode + column];
            if (keysym == upper || keysym == lower) {
                found = quint8(setup->min_keycode + index);
                break;
            }
        }
    }
    // The keysyms point into this reply, so it is freed only after the search.
    std::free(mapping);
    return found;
}

} // namespace

// Sees native events before Qt handles them; returning true ends their handling.
class X11HotKeyBackend::Filter : public QAbstractNativeEventFilter
{
public:
    explicit Filter(X11HotKeyBackend* backend)
        : m_backend(backend)
    {
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, long*) override
    {
        const std::optional<quint16> key = m_backend->hotKeyCode(eventType, message);
        if (!key)
            return false;
        // hotKeyCode has already checked that this is a key press, which the cast relies on.
        auto* event = static_cast<xcb_key_press_event_t*>(message);
        for (const Grab& grab : m_backend->m_grabs) {
            if (grab.keycode == event->detail && grab.window)
                return handleHotKeyMessage(grab.window, eventType, message);
        }
        // The key was grabbed but its window is gone, so the press is swallowed.
        return true;
    }

private:
    X11HotKeyBackend* m_backend;
};

X11HotKeyBackend::X11HotKeyBackend()
    : m_filter(std::make_unique<Filter>(this))
{
    QCoreApplication::instance()->installNativeEventFilter(m_filter.get());
}

X11HotKeyBackend::~X11HotKeyBackend()
{
    // The application may have been destroyed before the backend.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(m_filter.get());
    if (isAvailable()) {
        for (const Grab& grab : std::as_const(m_grabs)) {
            // A window can outlive the backend, and its destruction would otherwise release the
            // key a second time.
            QObject::disconnect(grab.release);
            ungrab(grab.keycode, grab.modifierMask);
        }
        xcb_flush(QX11Info::connection());
    }
}

bool X11HotKeyBackend::isAvailable()
{
    // QX11Info needs a GUI application, so that is tested first.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
           QX11Info::isPlatformX11() && QX11Info::connection();
}

const X11HotKeyBackend::Grab* X11HotKeyBackend::grabOf(const QWidget* window) const
{
    for (const Grab& grab : m_grabs) {
        if (grab.window == window)
            return &grab;
    }
    return nullptr;
}

bool X11HotKeyBackend::registerHotKey(QWidget* window, const HotKey& hotKey)
{
    // Windows that are gone released their keys already.
    for (int index = m_grabs.size() - 1; index >= 0; --index) {
        // Going from the end keeps the indexes still to visit valid. A stale entry would make
        // hotKeyCode go on claiming its key.
        if (!m_grabs[index].window)
            m_grabs.removeAt(index);
    }
    // A window holds one key at a time and must unregister before it takes another.
    if (!window || grabOf(window))
        return false;
    xcb_connection_t* connection = QX11Info::connection();
    Grab grab;
    grab.window = window;
    grab.keycode = keycodeFor(connection, hotKey.key);
    grab.modifierMask = modifierMask(hotKey.modifiers);
    grab.key = hotKey.key;
    if (grab.keycode == 0)
        return false;
    // Another client holding the key refuses the grab with an error.
    for (const quint16 ignored : IGNORED_MODIFIER_SETS) {
        // X compares modifiers exactly, so each set needs its own grab: Ctrl (4) is grabbed as 4,
        // 6, 20 and 22. The checked call lets the error be fetched right here instead of reaching
        // the event loop.
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(
            connection, 1, QX11Info::appRootWindow(), grab.modifierMask | ignored, grab.keycode,
            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            std::free(error);
            // Takes back the sets already granted; releasing one that this client does not hold
            // has no effect.
            ungrab(grab.keycode, grab.modifierMask);
            xcb_flush(connection);
            return false;
        }
    }
    const quint8 keycode = grab.keycode;
    const quint16 mask = grab.modifierMask;
    // The values are captured by copy because the Grab here is a local. The list entry stays, with
    // its window pointer cleared, until the next registration removes it.
    grab.release = QObject::connect(window, &QObject::destroyed, [keycode, mask] {
        if (isAvailable()) {
            ungrab(keycode, mask);
            xcb_flush(QX11Info::connection());
        }
    });
    m_grabs.append(grab);
    return true;
}

bool X11HotKeyBackend::unregisterHotKey(QWidget* window)
{
    for (int index = 0; index < m_grabs.size(); ++index) {
        if (m_grabs[index].window == window) {
            // Otherwise the window's later destruction would release a combination that another
            // window may have registered since.
            QObject::disconnect(m_grabs[index].release);
            ungrab(m_grabs[index].keycode, m_grabs[index].modifierMask);
            xcb_flush(QX11Info::connection());
            m_grabs.removeAt(index);
            return true;
        }
    }
    return false;
}

// Only queues the requests; the caller has to flush the connection.
void X11HotKeyBackend::ungrab(quint8 keycode, quint16 modifierMask)
{
    for (const quint16 ignored : IGNORED_MODIFIER_SETS) {
        xcb_ungrab_key(QX11Info::connection(), keycode, QX11Info::appRootWindow(),
                       modifierMask | ignored);
    }
}

std::optional<quint16> X11HotKeyBackend::hotKeyCode(const QByteArray& eventType,
                                                    void* message) const
{
    if (eventType != "xcb_generic_event_t" || !message)
        return std::nullopt;
    const auto* generic = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client, so 2 and 0x82 both count as a key press.
    if ((generic->response_type & ~0x80) != XCB_KEY_PRESS)
        return std::nullopt;
    const auto* event = static_cast<const xcb_key_press_event_t*>(message);
    // Grabbed presses are reported on the root window, where the grab was made; ordinary typing
    // names another window and drops out.
    if (event->event != QX11Info::appRootWindow())
        return std::nullopt;
    for (const Grab& grab : m_grabs) {
        if (grab.keycode == event->detail)
            return grab.key;
    }
    return std::nullopt;
}

} // namespace platform
