#pragma once

#include "ui/IWidgetFactory.h"
#include "ui/widget/Widget.h"

#include "plugin/Argument.h"
#include "util/Assert.h"

#include <QSignalBlocker>
#include <QStackedWidget>

#include <functional>

namespace ui::widget {

// What every factory of one widget class shares: the checks of the widgets it is given, the
// change signal reaching the argument, and linking a second copy of a widget.
template<typename W> class WidgetFactoryBase : public IWidgetFactory
{
public:
    explicit WidgetFactoryBase(const char* className)
        : m_className(QString::fromLatin1(className))
    {
    }

    QVariant getValue(QWidget* widget) override
    {
        return valueOf(as(widget, QStringLiteral("Invalid widget passed to %1").arg(m_className)));
    }

    void connect(plugin::Argument* argument, QWidget* widget) override
    {
        onChange(as(widget, QStringLiteral("Trying to connect an invalid widget")),
                 [argument] { argument->updateValue(); });
    }

    // Each edit, in either copy, reaches the argument once.
    void link(QWidget* target, QWidget* source, plugin::Argument* argument) override
    {
        W* to = as(target, QStringLiteral("Trying to link to invalid widget"));
        W* from = as(source, QStringLiteral("Trying to link from invalid widget"));
        // Only the edit connections (the widget is their context): Qt's own, such as the style
        // sheet's clean-up when the widget goes, must stay.
        QObject::disconnect(from, nullptr, from, nullptr);
        QObject::disconnect(to, nullptr, to, nullptr);
        connect(argument, from);
        // The copy starts from the field as it stands. Going through the value text instead
        // would lose a value whose text is empty (a number 0) to the copy's own default.
        {
            const QSignalBlocker blocker(to);
            copy(from, to);
        }
        onChange(from, [this, from, to] {
            const QSignalBlocker blocker(to);
            copy(from, to);
        });
        onChange(to, [this, to, argument] {
            argument->setValueFromText(textOf(to), true);
            argument->updateValue();
        });
    }

protected:
    // The widget as the factory's class; a null widget or one of another class fails the check.
    W* as(QWidget* widget, const QString& message) const
    {
        W* typed = dynamic_cast<W*>(dynamic_cast<Widget*>(widget));
        exception::assertCondition(typed != nullptr, QStringLiteral(__FILE__), __LINE__, message);
        return typed;
    }

    W* settable(QWidget* widget) const
    {
        return as(widget, QStringLiteral("Trying to set an invalid widget"));
    }

    static bool defines(const std::shared_ptr<plugin::Argument>& argument, const char* key)
    {
        return argument->definition().contains(QLatin1String(key));
    }

    static QVariant definitionValue(const std::shared_ptr<plugin::Argument>& argument,
                                    const char* key)
    {
        return argument->definition().value(QLatin1String(key));
    }

    // A field of one line of text: its size, the binding, then "default", "value" (which wins)
    // and "editable".
    static void bindLine(W* widget, const std::shared_ptr<plugin::Argument>& argument)
    {
        widget->setMinimumWidth(250);
        widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        widget->setArgument(argument);
        if (defines(argument, "default"))
            widget->setText(definitionValue(argument, "default").toString());
        if (defines(argument, "value"))
            widget->setText(definitionValue(argument, "value").toString());
        if (defines(argument, "editable"))
            widget->setEnabled(definitionValue(argument, "editable").toBool());
    }

    // Sets a field of one line of text unless it shows the text already; without exact, empties
    // it.
    bool setLine(QWidget* widget, const QString& text, bool exact) const
    {
        W* target = settable(widget);
        if (target->text() == text)
            return false;
        bringPageForward(target);
        const QSignalBlocker blocker(target);
        target->setText(exact ? text : QString());
        return true;
    }

    // A field on a page of a stacked form is shown when the program sets it.
    static void bringPageForward(QWidget* widget)
    {
        auto* page = dynamic_cast<Widget*>(widget->parentWidget());
        if (!page)
            return;
        if (auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget()))
            stack->setCurrentWidget(page);
    }

    virtual QVariant valueOf(W* widget) const = 0;
    // The value as the argument reads it back from text.
    virtual QString textOf(W* widget) const { return valueOf(widget).toString(); }
    // The widget's change signal calls the function; the widget is the connection's context.
    virtual void onChange(W* widget, const std::function<void()>& function) const = 0;
    // Gives `to` the value of `from`.
    virtual void copy(W* from, W* to) const = 0;

private:
    QString m_className;
};

} // namespace ui::widget
