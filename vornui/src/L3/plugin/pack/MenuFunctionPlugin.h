#pragma once

#include "plugin/pack/MenuPlugin.h"

#include <functional>

namespace plugin::pack {

// A context-menu entry whose action is a callback of the program (the built-in list actions
// and the external viewers). It runs no Python: the callback gets the selection itself.
class MenuFunctionPlugin : public MenuPlugin
{
    Q_OBJECT

public:
    using Callback = std::function<void(const QVariant& selection)>;

    MenuFunctionPlugin(Callback callback, const QString& label, const QString& context,
                       const QString& group, QObject* parent = nullptr);
    MenuFunctionPlugin(const MenuFunctionPlugin& other);
    ~MenuFunctionPlugin() override;

    void run(const QVariant& selection) override;

private:
    Callback m_callback;
};

} // namespace plugin::pack
