#pragma once

#include "ui/widget/FileSystemBrowseWidget.h"
#include "ui/widget/ListWidget.h"
#include "ui/widget/SelectorStringWidget.h"
#include "ui/widget/TableWidget.h"
#include "ui/widget/WidgetFactoryBase.h"

namespace ui::widget {

// The factories of the list, table, path and selector fields.

class ListWidgetFactory : public WidgetFactoryBase<ListWidget>
{
public:
    ListWidgetFactory();
    QWidget* create(const std::shared_ptr<plugin::Argument>& argument, QWidget* parent) override;
    // The text is the selected texts separated by commas.
    bool setValue(QWidget* widget, const QString& text, bool exact) override;
    Qt::Alignment labelAlignment() const override { return Qt::AlignTop; }
    void link(QWidget* target, QWidget* source, plugin::Argument* argument) override;

protected:
    QVariant valueOf(ListWidget* widget) const override;
    QString textOf(ListWidget* widget) const override;
    void onChange(ListWidget* widget, const std::function<void()>& function) const override;
    void copy(ListWidget* from, ListWidget* to) const override;
};

class TableWidgetFactory : public WidgetFactoryBase<TableWidget>
{
public:
    TableWidgetFactory();
    QWidget* create(const std::shared_ptr<plugin::Argument>& argument, QWidget* parent) override;
    // The text is a dictionary literal, read as a literal only; anything else is an empty
    // table. Always false: the table reports its own change.
    bool setValue(QWidget* widget, const QString& text, bool exact) override;
    Qt::Alignment labelAlignment() const override { return Qt::AlignTop; }

protected:
    QVariant valueOf(TableWidget* widget) const override;
    QString textOf(TableWidget* widget) const override;
    void onChange(TableWidget* widget, const std::function<void()>& function) const override;
    void copy(TableWidget* from, TableWidget* to) const override;
};

// Copies one table's contents into another.
void syncTables(TableWidget* source, TableWidget* destination);

class PathWidgetFactory : public WidgetFactoryBase<FileSystemBrowseWidget>
{
public:
    // File mode: the browse button picks a file rather than a directory.
    explicit PathWidgetFactory(bool fileMode);
    QWidget* create(const std::shared_ptr<plugin::Argument>& argument, QWidget* parent) override;
    bool setValue(QWidget* widget, const QString& text, bool exact) override;
    // "items" replaces the proposed paths.
    void configure(QWidget* widget, const QString& name, const QVariant& value) override;

protected:
    QVariant valueOf(FileSystemBrowseWidget* widget) const override;
    QString textOf(FileSystemBrowseWidget* widget) const override;
    void onChange(FileSystemBrowseWidget* widget,
                  const std::function<void()>& function) const override;
    void copy(FileSystemBrowseWidget* from, FileSystemBrowseWidget* to) const override;

private:
    bool m_fileMode;
};

class SelectorStringWidgetFactory : public WidgetFactoryBase<SelectorStringWidget>
{
public:
    SelectorStringWidgetFactory();
    QWidget* create(const std::shared_ptr<plugin::Argument>& argument, QWidget* parent) override;
    bool setValue(QWidget* widget, const QString& text, bool exact) override;
    Qt::Alignment labelAlignment() const override { return Qt::AlignTop; }

protected:
    QVariant valueOf(SelectorStringWidget* widget) const override;
    void onChange(SelectorStringWidget* widget,
                  const std::function<void()>& function) const override;
    void copy(SelectorStringWidget* from, SelectorStringWidget* to) const override;
};

} // namespace ui::widget
