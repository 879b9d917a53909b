#pragma once

#include "util/NonCopyable.h"

#include <QMap>
#include <QString>
#include <QVariant>
#include <Qt>

#include <memory>

class QWidget;

namespace plugin {
class Argument;
}

namespace ui {

class IWidgetFactory;

// The registry from widget type name (exact, case-sensitive) to the factory that makes and drives
// that type's editor. One per process; every operation on an argument's widget goes through it.
class WidgetBuilder : public type::NonCopyable
{
public:
    static std::shared_ptr<WidgetBuilder> instance();

    static QWidget* build(const QString& type, const std::shared_ptr<plugin::Argument>& argument,
                          QWidget* parent);
    // The text "Invalid" for a type without a factory.
    static QVariant getValue(const QString& type, QWidget* widget);
    static Qt::Alignment labelAlignment(const QString& type);
    static void link(const QString& type, QWidget* target, QWidget* source,
                     plugin::Argument* argument);
    static void connect(const QString& type, plugin::Argument* argument, QWidget* widget);
    static bool setValue(const QString& type, QWidget* widget, const QString& text, bool exact);
    static void configure(const QString& type, QWidget* widget, const QString& name,
                          const QVariant& value);

    static bool hasFactory(const QString& type);
    static std::shared_ptr<IWidgetFactory> factory(const QString& type);
    // Adds or replaces the factory of a type; an alias shares the factory object of its name.
    static void registerFactory(const QString& type,
                                const std::shared_ptr<IWidgetFactory>& factory);
    static void registerAlias(const QString& alias, const QString& type);

private:
    WidgetBuilder();

    std::shared_ptr<IWidgetFactory> checkedFactory(const QString& type) const;

    QMap<QString, std::shared_ptr<IWidgetFactory>> m_factories;
};

} // namespace ui
