#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace plugin::pack {

// Prepares a menu plugin run for one kind of list: binds the selected records, wrapped for the
// plugin, in the main module, and acts on what the plugin returned.
class IMenuPluginContext
{
public:
    virtual ~IMenuPluginContext() = default;
    // Binds `plugin` to vornui.plugins.<pluginKey> and fills the list named by uiListName().
    virtual void bindSelection(const QVariant& selection, const QString& pluginKey) = 0;
    virtual void handleResult(const QVariantMap& result) = 0;
    // The keyword under which the plugin receives the list.
    virtual QString itemListName() const = 0;
    // The module variable that holds the list.
    virtual QString uiListName() const = 0;
};

} // namespace plugin::pack
