#pragma once

#include <QString>
#include <QVariant>
#include <Qt>

#include <memory>

class QWidget;

namespace plugin {
class Argument;
}

namespace ui {

// Makes and drives the editor widget of one widget type. Every factory works on one class derived
// from ui::widget::Widget and checks each widget it is given against that class.
class IWidgetFactory
{
public:
    virtual ~IWidgetFactory();

    // A new widget bound to the argument, with the options of its definition applied.
    virtual QWidget* create(const std::shared_ptr<plugin::Argument>& argument, QWidget* parent) = 0;
    virtual QVariant getValue(QWidget* widget) = 0;
    virtual Qt::Alignment labelAlignment() const { return Qt::AlignVCenter; }
    // Makes target a live second copy of source, both editing the argument.
    virtual void link(QWidget* target, QWidget* source, plugin::Argument* argument) = 0;
    // The widget's change signal reaches the argument's updateValue.
    virtual void connect(plugin::Argument* argument, QWidget* widget) = 0;
    // Exact: the text is the value; otherwise the widget takes its empty value. Whether the
    // widget was set; setting never reaches the argument.
    virtual bool setValue(QWidget* widget, const QString& text, bool exact) = 0;
    virtual void configure(QWidget* widget, const QString& name, const QVariant& value);
};

} // namespace ui
