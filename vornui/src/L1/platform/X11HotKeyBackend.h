#pragma once

#include "platform/HotKey.h"

#include <QAbstractNativeEventFilter>
#include <QPointer>

#include <memory>

namespace platform {

// Global hot keys on X11: a passive key grab on the root window. The key press reaches Qt's own
// connection, where a native event filter hands it to the window that registered the key.
class X11HotKeyBackend : public HotKeyBackend
{
public:
    X11HotKeyBackend();
    ~X11HotKeyBackend() override;

    // True when the application runs on an X11 display.
    static bool isAvailable();

    bool registerHotKey(QWidget* window, const HotKey& hotKey) override;
    bool unregisterHotKey(QWidget* window) override;
    std::optional<quint16> hotKeyCode(const QByteArray& eventType, void* message) const override;

private:
    struct Grab
    {
        QPointer<QWidget> window;
        quint8 keycode = 0;
        quint16 modifierMask = 0;
        quint16 key = 0;
        // Releases the key when the window goes away without unregistering.
        QMetaObject::Connection release;
    };
    class Filter;

    const Grab* grabOf(const QWidget* window) const;
    static void ungrab(quint8 keycode, quint16 modifierMask);

    QList<Grab> m_grabs;
    std::unique_ptr<Filter> m_filter;
};

} // namespace platform
