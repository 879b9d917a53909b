#pragma once

#include "app/StartUp.h"

namespace app {

// The hooks that tests and benchmarks drive the program with, all read from the environment:
// the test probe (VORN_TEST_PROBE), modal boxes dismissed as they appear
// (VORN_TEST_DISMISS_DIALOGS), the benchmark probe (VORN_BENCH_REPORT), an error thrown from a
// timer (VORN_TEST_THROW_AFTER_MS), and the end after a while (VORN_TEST_EXIT_AFTER_MS) with a
// picture of the window in sight (VORN_TEST_SCREENSHOT: an open modal box, a window of its own
// such as a form or a floating pane, else the main window) and a report of what its lists show
// (VORN_TEST_REPORT). Only a program built with VORN_TEST_HOOKS passes them to run().
StartHooks testHooks();

} // namespace app
