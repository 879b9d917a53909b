/*
 * Binds seven concrete widget types to one factory interface, so that callers can handle argument
 * editors without knowing their types. A factory is created as a subclass of WidgetFactoryBase
 * with its widget type as template argument; the public methods work on plain QWidget pointers,
 * while the protected ones receive the concrete type. Values leave a widget as a QVariant and come
 * in through setValue() as text. The combo, text and date-time factories add something of their
 * own: configurable entries, a label alignment and a text format.
 */
#pragma once

#include "ui/widget/BoolWidget.h"
#include "ui/widget/ComboWidget.h"
#include "ui/widget/DateTimeWidget.h"
#include "ui/widget/FloatWidget.h"
#include "ui/widget/IntWidget.h"
#include "ui/widget/StringWidget.h"
#include "ui/widget/TextWidget.h"
#include "ui/widget/WidgetFactoryBase.h"

namespace ui::widget {

// The factories of the single-value argument widgets.

class IntWidgetFactory : public WidgetFactoryBase<IntWidget>
{
public:
    IntWidgetFactory();
    // The argument arrives as a shared pointer, so an implementation can keep a share of it for as
    // long as the widget needs it.
    QWidget* create(const std::shared_ptr<plugin::Argument>& argument, QWidget* parent) override;
    // Takes the untyped pointer, so an implementation has to get back to IntWidget itself before
    // it can use the widget's own methods.
    bool setValue(QWidget* widget, const QString& text, bool exact) override;

protected:
    // QVariant is the common return type that lets code without knowledge of IntWidget read the
    // number.
    QVariant valueOf(IntWidget* widget) const override;
    void onChange(IntWidget* widget, const std::function<void()>& function) const override;
    // Source first, target second; both have the same type, so the compiler does not notice
    // swapped arguments.
    void copy(IntWidget* from, IntWidget* to) const override;
};

class FloatWidgetFactory : public WidgetFactoryBase<FloatWidget>
{
public:
    FloatWidgetFactory();
    QWidget* create(const std::shared_ptr<plugin::Argument>& argument, QWidget* parent) override;
    bool setValue(QWidget* widget, const QString& text, bool exact) override;

protected:
    QVariant valueOf(FloatWidget* widget) const override;
    void onChange(FloatWidget* widget, const std::function<void()>& function) const override;
    void copy(FloatWidget* from, FloatWidget* to) const override;
};

// The one factory here that overrides configure(), because its entries can be replaced after the
// widget has been created.
class ComboWidgetFactory : public WidgetFactoryBase<ComboWidget>
{
public:
    ComboWidgetFactory();
    QWidget* create(const std::shared_ptr<plugin::Argument>& argument, QWidget* parent) override;
    bool setValue(QWidget* widget, const QString& text, bool exact) override;
    // "items" replaces the entries, without values.
    void configure(QWidget* widget, const QString& name, const QVariant& value) override;

protected:
    QVariant valueOf(ComboWidget* widget) const override;
    void onChange(ComboWidget* widget, const std::function<void()>& function) const override;
    void copy(ComboWidget* from, ComboWidget* to) const override;
};

class StringWidgetFactory : public WidgetFactoryBase<StringWidget>
{
public:
    StringWidgetFactory();
    QWidget* create(const std::shared_ptr<plugin::Argument>& argument, QWidget* parent) override;
    bool setValue(QWidget* widget, const QString& text, bool exact) override;

protected:
    QVariant valueOf(StringWidget* widget) const override;
    void onChange(StringWidget* widget, const std::function<void()>& function) const override;
    void copy(StringWidget* from, StringWidget* to) const override;
};

class BoolWidgetFactory : public WidgetFactoryBase<BoolWidget>
{
public:
    BoolWidgetFactory();
    QWidget* create(const std::shared_ptr<plugin::Argument>& argument, QWidget* parent) override;
    bool setValue(QWidget* widget, const QString& text, bool exact) override;

protected:
    QVariant valueOf(BoolWidget* widget) const override;
    void onChange(BoolWidget* widget, const std::function<void()>& function) const override;
    void copy(BoolWidget* from, BoolWidget* to) const override;
};

class TextWidgetFactory : public WidgetFactoryBase<TextWidget>
{
public:
    TextWidgetFactory();
    QWidget* create(const std::shared_ptr<plugin::Argument>& argument, QWidget* parent) override;
    bool setValue(QWidget* widget, const QString& text, bool exact) override;
    // Puts the label at the upper edge of its row instead of the vertical middle; the other
    // factories here keep the base class's alignment.
    Qt::Alignment labelAlignment() const override { return Qt::AlignTop; }

protected:
    QVariant valueOf(TextWidget* widget) const override;
    void onChange(TextWidget* widget, const std::function<void()>& function) const override;
    void copy(TextWidget* from, TextWidget* to) const override;
};

// In FORMAT, upper-case MM is the month and lower-case mm the minute; hh runs from 00 to 23, as no
// AM/PM marker is present. Five past two in the afternoon on 7 March 2024 reads "2024/03/07
// 14:05". Seconds are not part of the text, so they do not survive a round trip through it.
class DateTimeWidgetFactory : public WidgetFactoryBase<DateTimeWidget>
{
public:
    // The text form of a date-time value.
    static inline const QString FORMAT = QStringLiteral("yyyy/MM/dd hh:mm");

    DateTimeWidgetFactory();
    QWidget* create(const std::shared_ptr<plugin::Argument>& argument, QWidget* parent) override;
    bool setValue(QWidget* widget, const QString& text, bool exact) override;

protected:
    QVariant valueOf(DateTimeWidget* widget) const override;
    void onChange(DateTimeWidget* widget, const std::function<void()>& function) const override;
    void copy(DateTimeWidget* from, DateTimeWidget* to) const override;
};

} // namespace ui::widget
