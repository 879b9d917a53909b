/*
 * Keeps one red warning in the status bar, with a button for the longer explanation when there is
 * one. The title on show doubles as the banner's identity: an event that ends a problem compares
 * it with the title of that problem and clears the banner on a match, so good news about one thing
 * leaves a warning about another standing. Signals from a proxy client and from the central
 * preference store drive it once the follow methods have connected them.
 */
#include "ui/window/StatusBanner.h"

#include "config/ICentralStore.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>

namespace ui::window {

namespace {

const QString bannerStyle = QStringLiteral("color: #000000; background-color: #FF0000;");

} // namespace

StatusBanner::StatusBanner(QStatusBar* bar, QWidget* dialogParent, QObject* parent)
    : QObject(parent)
    , m_bar(bar)
    , m_dialogParent(dialogParent)
{
}

// The title is also the key by which setProxyConnected recognises its own banner, so showing and
// clearing must both take it from here.
const QString& StatusBanner::proxyTitle()
{
    static const QString title = QStringLiteral("Disconnected from supervisor proxy");
    return title;
}

const QString& StatusBanner::proxyDetails()
{
    static const QString details = QStringLiteral(
        "The supervisor proxy daemon should be running on the supervisor but it cannot be found.");
    return details;
}

const QString& StatusBanner::unsavedPreferenceTitle()
{
    static const QString title =
        QStringLiteral("A preference was not saved; it is kept and tried again.");
    return title;
}

const QString& StatusBanner::centralPreferencesTitle()
{
    static const QString title = QStringLiteral(
        "Centralized preferences are enabled but not connected, using local preferences.");
    return title;
}

QString StatusBanner::centralPreferencesDetails()
{
    // The two-argument arg fills both places at once, so the line to add reads "supervisor_flags =
    // disable_central_prefs".
    return QStringLiteral(
               "Centralized Preferences failed to connect. The Vorn UI will use preferences "
               "stored on this local machine until either the connection is restored or "
               "centralized preferences are disabled on the Vorn Supervisor.\n\nYou can disable "
               "centralized preferences by adding the following line to the vn.conf file on the "
               "Vorn Supervisor:\n\t%1 = %2\n\nIn either case you will need to restart the Vorn "
               "UI.\n")
        .arg(QStringLiteral("supervisor_flags"), QStringLiteral("disable_central_prefs"));
}

void StatusBanner::show(const QString& title, const QString& details)
{
    // The previous label and button must go before their pointers are overwritten, or they would
    // stay in the bar beside the new ones.
    clear();
    if (!m_bar)
        return;
    m_bar->setStyleSheet(bannerStyle);
    m_label = new QLabel(m_bar);
    // Farm texts are never rich text.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setText(title);
    m_bar->addPermanentWidget(m_label, 0);
    if (!details.isEmpty()) {
        auto* button = new QPushButton(QStringLiteral("More Info"), m_bar);
        // The details are captured by value because the click comes long after this call has
        // returned.
        connect(button, &QPushButton::released, this, [this, details] {
            QMessageBox box(QMessageBox::Information, QStringLiteral("Error"), details,
                            QMessageBox::Ok, m_dialogParent);
            box.setTextFormat(Qt::PlainText);
            box.exec();
        });
        m_bar->addPermanentWidget(button, 0);
        m_button = button;
    }
    m_text = title;
}

void StatusBanner::clear()
{
    // Deleting a widget nulls its QPointer, so clearing twice, or with no button made, deletes
    // null and does nothing.
    delete m_label;
    delete m_button;
    if (m_bar)
        m_bar->setStyleSheet(QString());
    m_text.clear();
}

void StatusBanner::setProxyConnected(bool connected)
{
    // If an unsaved-preference warning has since replaced the proxy banner, the titles differ and
    // a reconnect leaves that warning in place.
    if (!connected)
        show(proxyTitle(), proxyDetails());
    else if (m_text == proxyTitle())
        clear();
}

bool StatusBanner::followProxyClient(QObject* client)
{
    disconnect(client, nullptr, this, nullptr);
    // The client is known here just as a QObject, so the signals are looked up by name at run time
    // and a missing one makes connect return false. Both connections are tried even when the first
    // fails.
    const bool up =
        connect(client, SIGNAL(connected()), this, SLOT(proxyConnected()), Qt::QueuedConnection);
    const bool down = connect(client, SIGNAL(disconnected()), this, SLOT(proxyDisconnected()),
                              Qt::QueuedConnection);
    return up && down;
}

void StatusBanner::followCentralStoreWrites()
{
    config::ICentralStore* store = config::ICentralStore::instance();
    if (!store)
        return;
    // Without this a second call would connect the lambdas again, and each failed write would
    // rebuild the banner twice.
    disconnect(store, nullptr, this, nullptr);
    connect(store, &config::ICentralStore::writeFailed, this,
            [this](const QString& message) { show(unsavedPreferenceTitle(), message); });
    connect(store, &config::ICentralStore::writeRetried, this, [this] {
        if (m_text == unsavedPreferenceTitle())
            clear();
    });
}

void StatusBanner::proxyConnected()
{
    setProxyConnected(true);
}

void StatusBanner::proxyDisconnected()
{
    setProxyConnected(false);
}

} // namespace ui::window
