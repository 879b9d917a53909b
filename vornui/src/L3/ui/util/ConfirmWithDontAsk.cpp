/*
 * Runs an action at once or after a Yes in a modal question, as a stored boolean decides; No or
 * closing the box drops the action.
 */
#include "ui/util/ConfirmWithDontAsk.h"

#include "config/InternalConfigManager.h"

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>

namespace ui::util {

void confirmWithDontAsk(const QString& title, const QString& text, const QString& informativeText,
                        const QString& key, const std::function<void()>& action)
{
    const std::shared_ptr<QSettings> settings = config::InternalConfigManager::settings();
    // True means "ask". A key that was never stored counts as true, so the first call asks.
    if (!settings->value(key, true).toBool()) {
        action();
        return;
    }

    QMessageBox box;
    box.setWindowTitle(title);
    // The texts may name jobs and workers: shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setInformativeText(informativeText);
    // The format set above covers only the main text. Qt creates this inner label in
    // setInformativeText(), so it can be looked up only afterwards.
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setIcon(QMessageBox::Question);
    auto* dontAsk = new QCheckBox(QStringLiteral("Don't show this message again (assume yes)"));
    box.setCheckBox(dontAsk);
    // Stored inverted: a ticked box writes false, an unticked one true.
    QObject::connect(dontAsk, &QCheckBox::stateChanged, [settings, key](int state) {
        settings->setValue(key, state != Qt::Checked);
        settings->sync();
    });
    const int answer = box.exec();
    if (answer == QMessageBox::Yes)
        action();
}

} // namespace ui::util
