#pragma once

namespace config {

class IConfig;

// Load callback of the VORN_IS_ADMIN value. The supervisor is asked once per process whether the
// current user administers the farm, on a pool thread so that no caller waits for the farm; the
// value keeps what it holds until the answer arrives and emits valueChanged only when the answer
// changes it. The answer is handed over on the application's thread.
void loadAdministratorAnswer(IConfig* value);

} // namespace config
