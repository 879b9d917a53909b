/*
 * Tells the shared factory base how to read, watch and copy a widget whose value is one line of
 * text. A widget type fits the template if it has text, setText and a textChanged signal.
 */
#pragma once

#include "ui/widget/RequirementsWidget.h"
#include "ui/widget/ReservationsWidget.h"
#include "ui/widget/WidgetFactoryBase.h"

namespace ui::widget {

// The factories of the requirements and reservations lines, which differ only in their widget.
template<typename W> class ClauseLineWidgetFactory : public WidgetFactoryBase<W>
{
public:
    using WidgetFactoryBase<W>::WidgetFactoryBase;

    QWidget* create(const std::shared_ptr<plugin::Argument>& argument, QWidget* parent) override;
    bool setValue(QWidget* widget, const QString& text, bool exact) override;
    Qt::Alignment labelAlignment() const override { return Qt::AlignTop; }

protected:
    QVariant valueOf(W* widget) const override { return widget->text(); }
    void onChange(W* widget, const std::function<void()>& function) const override
    {
        // The widget is also the context object, so the connection ends with it. The function
        // takes no arguments, so the text the signal carries is dropped.
        QObject::connect(widget, &W::textChanged, widget, function);
    }
    void copy(W* from, W* to) const override { to->setText(from->text()); }
};

class RequirementsWidgetFactory : public ClauseLineWidgetFactory<RequirementsWidget>
{
public:
    RequirementsWidgetFactory();
};

class ReservationsWidgetFactory : public ClauseLineWidgetFactory<ReservationsWidget>
{
public:
    ReservationsWidgetFactory();
};

} // namespace ui::widget
