#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace ui::util {

// A modal message box whose text may carry farm or user text (worker, job, layout or preset
// names): shown as it is, never as markup or a link. Answers the button pressed.
QMessageBox::StandardButton
showPlainMessage(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text,
                 QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                 QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

} // namespace ui::util
