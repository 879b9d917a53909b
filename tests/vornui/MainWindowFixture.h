#pragma once

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/pack/MemoryConfig.h"
#include "python/PythonEnvironment.h"
#include "ui/VornUIMainWindow.h"
#include "util/PythonModules.h"

#include <QSize>

#include <memory>

// The main window shown on the farm at 127.0.0.1, Python started. The window hooks the log
// refresh preference only when it is registered, so it is, and off.
inline std::unique_ptr<ui::VornUIMainWindow> showMainWindow(const QSize& size)
{
    util::setSupervisorAddressSource([] { return QStringLiteral("127.0.0.1"); });
    python::PythonEnvironment::start();
    for (const auto& [definition, value] :
         {std::pair<ConfigDefinition, QVariant>{VORN_AUTO_REFRESH_LOGS, false},
          {VORN_AUTO_REFRESH_LOG_INTERVAL, 1.0}}) {
        auto preference = std::make_shared<config::pack::MemoryConfig>(definition);
        preference->setValue(value, true);
        config::ConfigManager::add(preference);
    }
    auto window = std::make_unique<ui::VornUIMainWindow>();
    window->construct();
    window->resize(size);
    window->show();
    return window;
}
