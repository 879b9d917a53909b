/*
 * Opens one modal message box with its text forced to plain and returns the button that ended it;
 * exec() runs a nested event loop, so other slots can run before this returns.
 */
#include "ui/util/PlainMessageBox.h"

namespace ui::util {

QMessageBox::StandardButton showPlainMessage(QMessageBox::Icon icon, QWidget* parent,
                                             const QString& title, const QString& text,
                                             QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    // NoButton leaves the choice of default to Qt.
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace ui::util
