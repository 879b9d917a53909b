#pragma once

#include "ui/control/IControl.h"

#include <QVariantMap>

namespace ui::control {

// The five controls of values that hold several items. Each builds a frame with its editor on
// top and its buttons below, and answers Qt::AlignTop for its label.
class ContainerControl : public IControl
{
public:
    Qt::Alignment labelAlignment() const override;
};

// A string list; "list_type" "directory" makes "add" ask for a directory. Blank entries are not
// stored.
class QStringListControl : public ContainerControl
{
public:
    void updateWidget(QWidget* editor, const std::shared_ptr<config::IConfig>& value) override;

protected:
    Widgets create(QWidget* parent, const std::shared_ptr<config::IConfig>& value) override;
};

// A check list of the map's truth values, written 250 ms after the last toggle. The toggles are
// merged into the stored map, so entries without a row (texts of a string map) are kept.
class QVariantMapControl : public ContainerControl
{
public:
    void updateWidget(QWidget* editor, const std::shared_ptr<config::IConfig>& value) override;

    // The value as a map; a map of maps becomes a map whose entries are maps.
    static QVariantMap readMap(const QVariant& variant);

protected:
    Widgets create(QWidget* parent, const std::shared_ptr<config::IConfig>& value) override;
};

// The same check list written at every toggle; nested maps are written back as they were.
class QVariantMapMapControl : public ContainerControl
{
public:
    void updateWidget(QWidget* editor, const std::shared_ptr<config::IConfig>& value) override;

protected:
    Widgets create(QWidget* parent, const std::shared_ptr<config::IConfig>& value) override;
};

// Ordered "From"/"To" pairs; a row without a key is not stored.
class StringMapControl : public ContainerControl
{
public:
    void updateWidget(QWidget* editor, const std::shared_ptr<config::IConfig>& value) override;

protected:
    Widgets create(QWidget* parent, const std::shared_ptr<config::IConfig>& value) override;
};

// Rows of text cells; a new row has "columnCount" cells (two when it is unset).
class TableControl : public ContainerControl
{
public:
    void updateWidget(QWidget* editor, const std::shared_ptr<config::IConfig>& value) override;

protected:
    Widgets create(QWidget* parent, const std::shared_ptr<config::IConfig>& value) override;
};

} // namespace ui::control
