#include "ui/widget/ClauseLineWidgetFactories.h"

namespace ui::widget {

template<typename W>
QWidget* ClauseLineWidgetFactory<W>::create(const std::shared_ptr<plugin::Argument>& argument,
                                            QWidget* parent)
{
    auto* widget = new W(parent);
    widget->setMinimumWidth(250);
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    widget->setArgument(argument);
    const QVariantMap definition = argument->definition();
    if (definition.contains(QStringLiteral("default")))
        widget->setText(definition.value(QStringLiteral("default")).toString());
    if (definition.contains(QStringLiteral("value")))
        widget->setText(definition.value(QStringLiteral("value")).toString());
    if (definition.contains(QStringLiteral("editable")))
        widget->setEnabled(definition.value(QStringLiteral("editable")).toBool());
    return widget;
}

template<typename W>
bool ClauseLineWidgetFactory<W>::setValue(QWidget* widget, const QString& text, bool exact)
{
    W* target = this->settable(widget);
    if (target->text() == text)
        return false;
    this->bringPageForward(target);
    const QSignalBlocker blocker(target);
    target->setText(exact ? text : QString());
    return true;
}

RequirementsWidgetFactory::RequirementsWidgetFactory()
    : ClauseLineWidgetFactory("RequirementsWidgetFactory")
{
}

ReservationsWidgetFactory::ReservationsWidgetFactory()
    : ClauseLineWidgetFactory("ReservationsWidgetFactory")
{
}

} // namespace ui::widget
