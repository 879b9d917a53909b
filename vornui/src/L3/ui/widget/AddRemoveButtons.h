#pragma once

class QAbstractButton;
class QWidget;

namespace ui::widget {

// Gives the "add" and "remove" tool buttons of an editor their tinted icons, sized like the main
// window's other tool buttons and coloured with its text colour. Without a main window (tests,
// a form opened on its own) the buttons keep the editor's palette and the given size.
void tintAddRemoveButtons(QAbstractButton* add, QAbstractButton* remove, const QWidget* editor,
                          int fallbackSize);

} // namespace ui::widget
