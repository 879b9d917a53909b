/*
 * Creates the line widgets for requirements and reservations and writes text into them, leaving
 * the work to the shared factory base. The two constructors also make the compiler instantiate the
 * template here, so its method bodies can stay out of the header.
 */
#include "ui/widget/ClauseLineWidgetFactories.h"

namespace ui::widget {

template<typename W>
QWidget* ClauseLineWidgetFactory<W>::create(const std::shared_ptr<plugin::Argument>& argument,
                                            QWidget* parent)
{
    auto* widget = new W(parent);
    this->bindLine(widget, argument);
    return widget;
}

template<typename W>
bool ClauseLineWidgetFactory<W>::setValue(QWidget* widget, const QString& text, bool exact)
{
    return this->setLine(widget, text, exact);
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
