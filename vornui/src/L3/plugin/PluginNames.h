#pragma once

#include <QString>

// Plugin types, contexts and the texts the plugin layer shares.
namespace plugin {

inline const QString MENU_PLUGIN_TYPE = QStringLiteral("menu");
// Panel plugins' type, and the context under which their switches are kept.
inline const QString PANEL_PLUGIN_TYPE = QStringLiteral("panel");
inline const QString JOB_CONTEXT = QStringLiteral("job");
inline const QString HOST_CONTEXT = QStringLiteral("host");
inline const QString FRAME_CONTEXT = QStringLiteral("frame");
inline const QString INSTANCE_CONTEXT = QStringLiteral("instance");
inline const QString RUNNING_INSTANCE_CONTEXT = QStringLiteral("runningInstance");

inline const QString NO_MAIN_WINDOW_MESSAGE = QStringLiteral("The main window is invalid");

} // namespace plugin
