/*
 * Runs a C++ callback on the list's selection and then passes that selection to the context
 * registered for the list, with the base class built on an empty path so that no plugin file is
 * read.
 */
#include "plugin/pack/MenuFunctionPlugin.h"

#include "plugin/PluginNames.h"

namespace plugin::pack {

MenuFunctionPlugin::MenuFunctionPlugin(Callback callback, const QString& label,
                                       const QString& context, const QString& group,
                                       QObject* parent)
    : MenuPlugin(QString(), QString(), parent)
    , m_callback(std::move(callback))
{
    setName(label);
    setType(MENU_PLUGIN_TYPE);
    setContext(context);
    // An empty group stays empty: it sorts before every named group.
    setGroup(group);
    setValid(true);
    IPlugin::setEnabled(true);
    setText(label);
}

MenuFunctionPlugin::MenuFunctionPlugin(const MenuFunctionPlugin& other)
    : MenuPlugin(QString(), QString(), other.parent())
    , m_callback(other.m_callback)
{
    copyFieldsFrom(other);
}

MenuFunctionPlugin::~MenuFunctionPlugin() = default;

void MenuFunctionPlugin::run(const QVariant& selection)
{
    if (m_callback)
        m_callback(selection);
    const QVariantMap result{{QStringLiteral("input.userData"), selection}};
    // An unregistered context name gives a null pointer here and is skipped, where MenuPlugin::run
    // asserts. The context is told even when there is no callback.
    const auto context = MenuPlugin::contexts().value(this->context());
    if (context)
        context->handleResult(result);
}

} // namespace plugin::pack
