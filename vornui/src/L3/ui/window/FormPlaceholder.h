#pragma once

#include <QLayout>
#include <QWidget>

namespace ui::window {

// Puts a pane where the form's placeholder widget was, under the placeholder's name, and points
// the form at it; nothing when the window already removed the placeholder.
template<class Pane> Pane* replacePlaceholder(QWidget*& placeholder)
{
    if (!placeholder)
        return nullptr;
    auto* pane = new Pane(placeholder->parentWidget());
    pane->setObjectName(placeholder->objectName());
    if (QLayout* layout = placeholder->parentWidget()->layout())
        delete layout->replaceWidget(placeholder, pane);
    delete placeholder;
    placeholder = pane;
    return pane;
}

} // namespace ui::window
