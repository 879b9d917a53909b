/*
 * Does the work that the controls share when an editor is made, and lists which control serves
 * which type name. createWidget lets the subclass build its widgets, sets the tool tips, binds the
 * value and listens for refused writes. A refused write marks the editor and then refills it from
 * the value through the subclass's updateWidget. controlTable makes one control for each kind and
 * enters it under several names.
 */
#include "ui/control/IControl.h"

#include "ui/control/ContainerControls.h"
#include "ui/control/ScalarControls.h"
#include "ui/widget/Widget.h"

#include "config/IConfig.h"
#include "util/Assert.h"

#include <QStyle>
#include <QToolTip>
#include <QWidget>

namespace ui::control {

namespace {

// Shown at the editor until the next write goes through.
const char* const STORE_FAILED_PROPERTY = "storeFailed";

// An empty message clears the mark and both tool tips; any other text sets them.
void markStoreFailure(QWidget* editor, QWidget* outer, const QString& message)
{
    editor->setProperty(STORE_FAILED_PROPERTY, !message.isEmpty());
    editor->setToolTip(message);
    // The outer widget gets the text too, because the string map and table editors are hidden
    // behind their inner table and could not show it.
    outer->setToolTip(message);
    // A style sheet does not react to a changed property by itself; polishing again makes it look
    // at the new value.
    editor->style()->unpolish(editor);
    editor->style()->polish(editor);
    // The popup is placed at the lower edge of the editor, which only makes sense while that is on
    // screen.
    if (!message.isEmpty() && editor->isVisible())
        QToolTip::showText(editor->mapToGlobal(QPoint(0, editor->height())), message, editor);
}

} // namespace

IControl::~IControl() = default;

Qt::Alignment IControl::labelAlignment() const
{
    return Qt::AlignVCenter;
}

void IControl::checkUpdateArguments(const QWidget* editor,
                                    const std::shared_ptr<config::IConfig>& value)
{
    exception::assertCondition(editor != nullptr, QStringLiteral(__FILE__), __LINE__,
                               QStringLiteral("Invalid widget"));
    exception::assertCondition(value != nullptr, QStringLiteral(__FILE__), __LINE__,
                               QStringLiteral("Invalid config"));
}

IControl::Widgets IControl::createWidget(QWidget* parent,
                                         const std::shared_ptr<config::IConfig>& value)
{
    exception::assertCondition(parent != nullptr, QStringLiteral(__FILE__), __LINE__,
                               QStringLiteral("Invalid parent widget"));
    exception::assertCondition(value != nullptr, QStringLiteral(__FILE__), __LINE__,
                               QStringLiteral("Invalid config"));
    const Widgets widgets = create(parent, value);
    QWidget* outer = widgets.first;
    QWidget* editor = widgets.second;
    // Without both widgets there is nothing to bind or mark, so the pair goes back as create()
    // gave it.
    if (!outer || !editor)
        return widgets;
    const QString toolTip = value->toolTip();
    outer->setToolTip(toolTip);
    if (auto* bound = qobject_cast<widget::Widget*>(editor))
        bound->setConfig(value);
    editor->setToolTip(toolTip);

    // Queued: the refused write may come from inside the editor's own edit, which a refill must
    // not tear down. The control may be gone before its editors; the editor is then only marked.
    std::weak_ptr<IControl> control = weak_from_this();
    // Held weakly because the connection belongs to the value itself: a shared pointer in the
    // lambda would keep the value alive through its own connection.
    std::weak_ptr<config::IConfig> weakValue = value;
    QObject::connect(
        value.get(), &config::IConfig::storeFailed, editor,
        [control, weakValue, editor, outer](const QString& message) {
            markStoreFailure(editor, outer, message);
            const auto self = control.lock();
            // The refill needs both the control and the value; if either is gone, the mark stays
            // and the editor keeps its contents.
            const auto current = weakValue.lock();
            if (self && current)
                self->updateWidget(editor, current);
        },
        Qt::QueuedConnection);
    return widgets;
}

// Each call makes a new set of controls. Within one table the names of a kind share one object, so
// "float", "real" and "double" lead to the same DoubleControl.
ControlTable controlTable()
{
    ControlTable table;
    const auto add = [&table](const std::shared_ptr<IControl>& control,
                              std::initializer_list<const char*> names) {
        for (const char* name : names)
            table.insert(QString::fromLatin1(name), control);
    };
    add(std::make_shared<BoolControl>(), {"bool", "boolean"});
    add(std::make_shared<ChoiceValueControl>(), {"choice", "ChoiceValue"});
    add(std::make_shared<DoubleControl>(), {"float", "real", "double"});
    add(std::make_shared<IntControl>(), {"int", "integer", "longlong"});
    add(std::make_shared<QStringControl>(), {"QString", "string", "text"});
    add(std::make_shared<QStringListControl>(), {"QStringList", "stringlist", "QVariantList"});
    // Case matters in these names: "stringmap" is a check list here, while "StringMap" below is
    // the editor of text pairs.
    add(std::make_shared<QVariantMapControl>(), {"QVariantMap", "checklist", "stringmap"});
    add(std::make_shared<QVariantMapMapControl>(), {"QVariantMapMap", "stringmapmap"});
    add(std::make_shared<StringMapControl>(), {"StringMap"});
    add(std::make_shared<TableControl>(), {"table", "type::Table"});
    return table;
}

} // namespace ui::control
