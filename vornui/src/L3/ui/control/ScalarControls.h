#pragma once

#include "ui/control/IControl.h"

class ChoiceValue;
class QVariant;

namespace ui::control {

class BoolControl : public IControl
{
public:
    void updateWidget(QWidget* editor, const std::shared_ptr<config::IConfig>& value) override;

protected:
    Widgets create(QWidget* parent, const std::shared_ptr<config::IConfig>& value) override;
};

// Spans 0 to the largest double at 100 px.
class DoubleControl : public IControl
{
public:
    void updateWidget(QWidget* editor, const std::shared_ptr<config::IConfig>& value) override;

protected:
    Widgets create(QWidget* parent, const std::shared_ptr<config::IConfig>& value) override;
};

// Spans 0 to 2147483647 at 100 px, at the left edge of its frame; long integers are written
// back as int.
class IntControl : public IControl
{
public:
    void updateWidget(QWidget* editor, const std::shared_ptr<config::IConfig>& value) override;

protected:
    Widgets create(QWidget* parent, const std::shared_ptr<config::IConfig>& value) override;
};

// Writes when editing finishes (Enter, or the field loses focus), not per keystroke.
class QStringControl : public IControl
{
public:
    void updateWidget(QWidget* editor, const std::shared_ptr<config::IConfig>& value) override;

protected:
    Widgets create(QWidget* parent, const std::shared_ptr<config::IConfig>& value) override;
};

// A combo of the value's choices, sorted when built and in stored order when refreshed; an
// editable one keeps a typed entry among its choices.
class ChoiceValueControl : public IControl
{
public:
    void updateWidget(QWidget* editor, const std::shared_ptr<config::IConfig>& value) override;

    // The variant's ChoiceValue, converted when it is of another type; empty when it converts not.
    static ChoiceValue choiceValue(const QVariant& variant);

protected:
    Widgets create(QWidget* parent, const std::shared_ptr<config::IConfig>& value) override;
};

} // namespace ui::control
