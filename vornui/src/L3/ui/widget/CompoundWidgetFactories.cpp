/*
 * Builds the list, table, path and selector fields of a form from a plugin's argument definitions
 * and moves values in and out of them. Each factory supplies creation, setting, reading, change
 * notice and copying for its widget type, and the shared base calls these. Where setValue changes
 * a list or a path, it blocks the widget's signals and reports the change through its return value
 * instead.
 */
#include "ui/widget/CompoundWidgetFactories.h"

#include "logging/LogManager.h"
#include "python/Literal.h"
#include "util/Constants.h"
#include "util/StringConversion.h"

#include <QRegularExpression>

namespace ui::widget {

namespace {

// A plugin's mistake in a definition: reported, and the form is built on.
void reportDefinitionError(const QString& message)
{
    logging::LogManager::log(LOG_LEVEL_ERROR, message, QStringLiteral(__FILE__), __LINE__);
}

} // namespace

// --- list

ListWidgetFactory::ListWidgetFactory()
    : WidgetFactoryBase("ListWidgetFactory")
{
}

QWidget* ListWidgetFactory::create(const std::shared_ptr<plugin::Argument>& argument,
                                   QWidget* parent)
{
    auto* widget = new ListWidget(parent, false);
    widget->setArgument(argument);
    // The items go in before the default, which is a selection among them.
    if (defines(argument, "items"))
        widget->setItems(definitionValue(argument, "items").toStringList());
    if (defines(argument, "default"))
        widget->setSelection(definitionValue(argument, "default").toStringList());
    // A definition that does not mention "multi_select" gets a list with multiple selection.
    widget->setMultiSelect(
        argument->definition().value(QStringLiteral("multi_select"), true).toBool());
    return widget;
}

bool ListWidgetFactory::setValue(QWidget* widget, const QString& text, bool exact)
{
    ListWidget* target = settable(widget);
    static const QRegularExpression comma(QStringLiteral("\\s*,\\s*"));
    // Blanks around a comma belong to the separator, so "a , b" gives "a" and "b". Empty parts are
    // kept: "a,,b" gives three texts, the middle one empty.
    const QStringList parts = text.split(comma, Qt::KeepEmptyParts);
    if (parts == target->selectedTexts())
        return false;
    bringPageForward(target);
    // The caller learns of the change from the returned true, so the list's own signal is held
    // back. Without exact the selection is emptied instead of being set to the text.
    const QSignalBlocker blocker(target);
    if (exact)
        target->setSelection(parts);
    else
        target->setSelection({});
    return true;
}

void ListWidgetFactory::link(QWidget* target, QWidget* source, plugin::Argument* argument)
{
    ListWidget* to = as(target, QStringLiteral("Trying to link to invalid widget"));
    ListWidget* from = as(source, QStringLiteral("Trying to link from invalid widget"));
    // copy carries the selected texts only, so the selection mode is handed over here, before the
    // base class links the two.
    to->setMultiSelect(from->isMultiSelect());
    WidgetFactoryBase::link(target, source, argument);
}

QVariant ListWidgetFactory::valueOf(ListWidget* widget) const
{
    return widget->selectedTexts();
}

QString ListWidgetFactory::textOf(ListWidget* widget) const
{
    return widget->selectedTexts().join(QLatin1Char(','));
}

void ListWidgetFactory::onChange(ListWidget* widget, const std::function<void()>& function) const
{
    QObject::connect(widget, &ListWidget::selectionChanged, widget, function);
}

void ListWidgetFactory::copy(ListWidget* from, ListWidget* to) const
{
    to->setSelection(from->selectedTexts());
}

// --- table

TableWidgetFactory::TableWidgetFactory()
    : WidgetFactoryBase("TableWidgetFactory")
{
}

QWidget* TableWidgetFactory::create(const std::shared_ptr<plugin::Argument>& argument,
                                    QWidget* parent)
{
    auto* widget = new TableWidget(parent);
    widget->setArgument(argument);
    // A table without usable "dimensions" starts with no rows and two columns, a key and a value.
    // A malformed entry is logged and leaves these numbers in place.
    int rows = 0;
    int columns = 2;
    if (defines(argument, "dimensions")) {
        const QVariant dimensions = definitionValue(argument, "dimensions");
        // A list of strings is as good as a list of variants: "3" and "2" are turned into numbers
        // below.
        const bool isList = dimensions.userType() == QMetaType::QVariantList ||
                            dimensions.userType() == QMetaType::QStringList;
        if (!isList) {
            reportDefinitionError(QStringLiteral("'dimensions' parameter in '%1' must be a list")
                                      .arg(argument->name()));
        } else if (dimensions.toList().size() != 2) {
            reportDefinitionError(
                QStringLiteral("'dimensions' parameter in '%1' must be a list of size 2")
                    .arg(argument->name()));
        } else {
            rows = dimensions.toList().at(0).toInt();
            columns = dimensions.toList().at(1).toInt();
        }
    }
    widget->setDimensions(rows, columns);
    if (defines(argument, "default"))
        widget->setMap(definitionValue(argument, "default").toMap());
    return widget;
}

bool TableWidgetFactory::setValue(QWidget* widget, const QString& text, bool)
{
    TableWidget* target = settable(widget);
    // Empty text is no dictionary literal, so it empties the table without going through the
    // reader.
    if (text.isEmpty()) {
        target->setTable({});
        return false;
    }
    // Read as a literal only: nothing in the text runs.
    QVariantMap map;
    for (const auto& [key, value] : python::evalLiteralStringMap(text))
        map.insert(key, value);
    target->setMap(map);
    return false;
}

QVariant TableWidgetFactory::valueOf(TableWidget* widget) const
{
    // The first cell of a row is the key and the second its value. Rows with fewer than two cells
    // are left out, further cells are ignored, and of two rows with the same key the later one
    // counts.
    QVariantMap map;
    for (const QVector<QString>& row : widget->value()) {
        if (row.size() >= 2)
            map.insert(row[0], row[1]);
    }
    return map;
}

QString TableWidgetFactory::textOf(TableWidget* widget) const
{
    return util::variantToString(valueOf(widget));
}

void TableWidgetFactory::onChange(TableWidget* widget, const std::function<void()>& function) const
{
    QObject::connect(widget, &TableWidget::valueChanged, widget, function);
}

void TableWidgetFactory::copy(TableWidget* from, TableWidget* to) const
{
    // Hands over the rows themselves and not the map from valueOf, which would lose repeated keys
    // and further columns.
    syncTables(from, to);
}

void syncTables(TableWidget* source, TableWidget* destination)
{
    exception::assertCondition(source != nullptr, QStringLiteral(__FILE__), __LINE__,
                               QStringLiteral("Invalid source table passed to syncTables"));
    exception::assertCondition(destination != nullptr, QStringLiteral(__FILE__), __LINE__,
                               QStringLiteral("Invalid destination table passed to syncTables"));
    destination->setTable(source->value());
}

// --- path

PathWidgetFactory::PathWidgetFactory(bool fileMode)
    : WidgetFactoryBase("PathWidgetFactory")
    , m_fileMode(fileMode)
{
}

QWidget* PathWidgetFactory::create(const std::shared_ptr<plugin::Argument>& argument,
                                   QWidget* parent)
{
    auto* widget = new FileSystemBrowseWidget(parent);
    widget->setArgument(argument);
    if (m_fileMode)
        widget->setFileMode(true);
    if (defines(argument, "label"))
        widget->setButtonText(definitionValue(argument, "label").toString());
    if (defines(argument, "default"))
        widget->setPath(definitionValue(argument, "default").toString());
    // Either a type that begins with "combo" or a list of items turns on the combo mode, and this
    // is settled before the items are handed over.
    widget->setComboMode(argument->type().startsWith(QLatin1String("combo")) ||
                         defines(argument, "items"));
    if (defines(argument, "items"))
        widget->setPath(definitionValue(argument, "items").toStringList());
    if (defines(argument, "use_native_separators"))
        widget->setUseNativeSeparators(definitionValue(argument, "use_native_separators").toBool());
    if (defines(argument, "build_path"))
        widget->setBuildPath(definitionValue(argument, "build_path").toBool());
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return widget;
}

bool PathWidgetFactory::setValue(QWidget* widget, const QString& text, bool exact)
{
    FileSystemBrowseWidget* target = settable(widget);
    // The text is compared with the path in the form the widget normalises it to. Equal text
    // returns before the page is brought forward, so setting the same path again does not move the
    // user to another page.
    if (target->normalised(target->path().toString(0)) == text)
        return false;
    bringPageForward(target);
    const QSignalBlocker blocker(target);
    // Without exact the path is emptied, and the result is true as well.
    target->setPath(exact ? text : QString());
    return true;
}

void PathWidgetFactory::configure(QWidget* widget, const QString& name, const QVariant& value)
{
    FileSystemBrowseWidget* target =
        as(widget, QStringLiteral("Trying to configure an invalid widget"));
    if (name == QLatin1String("items"))
        target->setPath(value.toStringList());
}

QVariant PathWidgetFactory::valueOf(FileSystemBrowseWidget* widget) const
{
    return QVariant::fromValue(widget->path());
}

QString PathWidgetFactory::textOf(FileSystemBrowseWidget* widget) const
{
    return widget->path().toString(0);
}

void PathWidgetFactory::onChange(FileSystemBrowseWidget* widget,
                                 const std::function<void()>& function) const
{
    QObject::connect(widget, &FileSystemBrowseWidget::textChanged, widget, function);
}

void PathWidgetFactory::copy(FileSystemBrowseWidget* from, FileSystemBrowseWidget* to) const
{
    // Only the path is copied; the target keeps its own proposed items, button text and modes.
    to->setPath(from->path().toString(0));
}

// --- selector string

SelectorStringWidgetFactory::SelectorStringWidgetFactory()
    : WidgetFactoryBase("SelectorStringWidgetFactory")
{
}

QWidget* SelectorStringWidgetFactory::create(const std::shared_ptr<plugin::Argument>& argument,
                                             QWidget* parent)
{
    auto* widget = new SelectorStringWidget(argument->selector(), argument->separator(), parent);
    bindLine(widget, argument);
    // Multiple selection is the normal case, and just the option type "radio" limits the field to
    // one choice.
    widget->setMultipleSelection(definitionValue(argument, "opttype").toString() !=
                                 QLatin1String("radio"));
    return widget;
}

bool SelectorStringWidgetFactory::setValue(QWidget* widget, const QString& text, bool exact)
{
    return setLine(widget, text, exact);
}

QVariant SelectorStringWidgetFactory::valueOf(SelectorStringWidget* widget) const
{
    return widget->text();
}

void SelectorStringWidgetFactory::onChange(SelectorStringWidget* widget,
                                           const std::function<void()>& function) const
{
    QObject::connect(widget, &SelectorStringWidget::textChanged, widget, function);
}

void SelectorStringWidgetFactory::copy(SelectorStringWidget* from, SelectorStringWidget* to) const
{
    to->setText(from->text());
}

} // namespace ui::widget
