#pragma once

#include <QStringList>

namespace vornfarm {

// "vornfarm service install supervisor|worker [-- args]", "service uninstall supervisor|worker"
// and "service boot": the farm's roles as pid-file services in $VORN_SERVICE_DIR. Takes the
// arguments after "service"; answers the exit code.
int runServiceCommand(const QStringList& arguments);

} // namespace vornfarm
