#pragma once

#include <functional>

namespace ui::util {

// Runs a farm request (or a few) on Qt's global pool: the window must never wait for the farm.
void runFarmTask(std::function<void()> work);

// Runs the call on the GUI thread: at once when called there, else queued to it. Message boxes
// and widgets that pool work wants to show go through here.
void onGuiThread(std::function<void()> call);

} // namespace ui::util
