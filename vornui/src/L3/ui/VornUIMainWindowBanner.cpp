// The status-bar banner of the main window: lost proxy feed and other warnings that must stay in
// sight.

#include "ui/VornUIMainWindow.h"

#include "config/ICentralStore.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>

namespace ui {

namespace {

// Set on the whole status bar, so the label and button placed in it take the same colours.
const QString bannerStyle = QStringLiteral("color: #000000; background-color: #FF0000;");

} // namespace

// The title doubles as the banner's identity: setProxyConnected compares it with m_bannerText to
// tell whether the proxy warning is the one on show.
const QString& VornUIMainWindow::proxyBannerTitle()
{
    static const QString title = QStringLiteral("Disconnected from supervisor proxy");
    return title;
}

const QString& VornUIMainWindow::proxyBannerDetails()
{
    static const QString details = QStringLiteral(
        "The supervisor proxy daemon should be running on the supervisor but it cannot be found.");
    return details;
}

void VornUIMainWindow::showErrorBanner(const QString& title, const QString& details)
{
    // Only one banner shows at a time. Without this call the old label and button would stay in
    // the bar beside the new ones.
    clearBanner();
    QStatusBar* bar = statusBar();
    bar->setStyleSheet(bannerStyle);
    m_bannerLabel = new QLabel(bar);
    // Farm texts are never rich text.
    m_bannerLabel->setTextFormat(Qt::PlainText);
    m_bannerLabel->setText(title);
    // Permanent widgets are not hidden by temporary status messages, so the warning stays in
    // sight.
    bar->addPermanentWidget(m_bannerLabel, 0);
    if (!details.isEmpty()) {
        auto* button = new QPushButton(QStringLiteral("More Info"), bar);
        // The lambda holds its own copy of details, because the click comes long after the
        // caller's string may be gone.
        connect(button, &QPushButton::released, this, [this, details] {
            QMessageBox box(QMessageBox::Information, QStringLiteral("Error"), details,
                            QMessageBox::Ok, this);
            box.setTextFormat(Qt::PlainText);
            box.exec();
        });
        bar->addPermanentWidget(button, 0);
        m_bannerButton = button;
    }
    m_bannerText = title;
}

void VornUIMainWindow::clearBanner()
{
    // Deleting null does nothing, so this also works with no banner up. The pointers are reset so
    // that a second call does not delete twice.
    delete m_bannerLabel;
    m_bannerLabel = nullptr;
    delete m_bannerButton;
    m_bannerButton = nullptr;
    statusBar()->setStyleSheet(QString());
    m_bannerText.clear();
}

void VornUIMainWindow::setProxyConnected(bool connected)
{
    if (!connected)
        showErrorBanner(proxyBannerTitle(), proxyBannerDetails());
    else if (m_bannerText == proxyBannerTitle())
        clearBanner();
}

bool VornUIMainWindow::followProxyClient(QObject* client)
{
    // Following the same client twice would otherwise run the slots twice per signal. This drops
    // any connection from the client to this window.
    disconnect(client, nullptr, this, nullptr);
    const bool up =
        connect(client, SIGNAL(connected()), this, SLOT(proxyConnected()), Qt::QueuedConnection);
    // Made even when the first connection failed. Signals named by string are checked only at run
    // time, hence the result.
    const bool down = connect(client, SIGNAL(disconnected()), this, SLOT(proxyDisconnected()),
                              Qt::QueuedConnection);
    return up && down;
}

const QString& VornUIMainWindow::unsavedPreferenceBannerTitle()
{
    static const QString title =
        QStringLiteral("A preference was not saved; it is kept and tried again.");
    return title;
}

void VornUIMainWindow::followCentralStoreWrites()
{
    config::ICentralStore* store = config::ICentralStore::instance();
    if (!store)
        return;
    disconnect(store, nullptr, this, nullptr);
    connect(store, &config::ICentralStore::writeFailed, this, [this](const QString& message) {
        // The fixed title lets writeRetried recognise this banner; the varying message goes behind
        // the button.
        showErrorBanner(unsavedPreferenceBannerTitle(), message);
    });
    connect(store, &config::ICentralStore::writeRetried, this, [this] {
        if (m_bannerText == unsavedPreferenceBannerTitle())
            clearBanner();
    });
}

void VornUIMainWindow::proxyConnected()
{
    setProxyConnected(true);
}

void VornUIMainWindow::proxyDisconnected()
{
    setProxyConnected(false);
}

} // namespace ui
