#pragma once

#include <QMap>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <memory>

class QWidget;

namespace config {
class IConfig;
}

namespace ui::control {

// The stateless editor adapter of one preference, chosen by the preference's type name: it
// builds the editor, writes the user's edits into the value at once and refreshes the editor
// from the value without writing back.
class IControl : public std::enable_shared_from_this<IControl>
{
public:
    using Widgets = QPair<QWidget*, QWidget*>; // (outer widget placed in the row, editor)

    virtual ~IControl();

    // Builds the widgets, binds the editor to the value (read-only state, tool tips) and shows a
    // write the store refused at the editor, which then shows the value as it now stands.
    Widgets createWidget(QWidget* parent, const std::shared_ptr<config::IConfig>& value);
    // An editor of another class is left alone; nothing is written.
    virtual void updateWidget(QWidget* editor, const std::shared_ptr<config::IConfig>& value) = 0;
    virtual Qt::Alignment labelAlignment() const;

protected:
    virtual Widgets create(QWidget* parent, const std::shared_ptr<config::IConfig>& value) = 0;

    // The checks every refresh makes before touching the editor.
    static void checkUpdateArguments(const QWidget* editor,
                                     const std::shared_ptr<config::IConfig>& value);
};

using ControlTable = QMap<QString, std::shared_ptr<IControl>>;

// The value as T: unchanged when it holds a T, else converted through the meta types; a
// default T when that fails.
template<typename T> T convertedValue(const QVariant& variant)
{
    const int type = qMetaTypeId<T>();
    if (variant.userType() == type)
        return variant.value<T>();
    QVariant converted = variant;
    if (variant.isValid() && converted.convert(type))
        return converted.value<T>();
    return T();
}

// Type name to control: one object per control class, registered under every name of its row
// ("type::Table", the type name of a table held locally, shares the table control).
ControlTable controlTable();

} // namespace ui::control
