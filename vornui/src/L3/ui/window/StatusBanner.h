#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QStatusBar;
class QWidget;

namespace ui::window {

// The status-bar banner of the main window: a lost proxy feed, unsaved preferences and other
// warnings that must stay in sight. At most one shows; a new one replaces it.
class StatusBanner : public QObject
{
    Q_OBJECT

public:
    // The banner sits in `bar`; its "More Info" box opens over `dialogParent`.
    StatusBanner(QStatusBar* bar, QWidget* dialogParent, QObject* parent = nullptr);

    void show(const QString& title, const QString& details);
    void clear();
    const QString& text() const { return m_text; }
    // A lost feed shows its banner; a restored one clears only that banner.
    void setProxyConnected(bool connected);

    // Follows a proxy client's connected() and disconnected() signals, which it emits off the
    // GUI thread: both arrive queued. Earlier connections of the client to the banner are
    // removed first. False when the client lacks either signal.
    bool followProxyClient(QObject* client);
    // Shows a preference write the central store refused, until a retry saves it.
    void followCentralStoreWrites();

    static const QString& proxyTitle();
    static const QString& proxyDetails();
    static const QString& unsavedPreferenceTitle();
    static const QString& centralPreferencesTitle();
    static QString centralPreferencesDetails();

private slots:
    void proxyConnected();
    void proxyDisconnected();

private:
    QPointer<QStatusBar> m_bar;
    QPointer<QWidget> m_dialogParent;
    QPointer<QLabel> m_label;
    QPointer<QWidget> m_button;
    QString m_text;
};

} // namespace ui::window
