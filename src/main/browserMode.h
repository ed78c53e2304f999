// The browser-mode program: start-up and controller as in the desktop
// program, with the page served to a browser instead of a window.
#pragma once

#include "main/startup.h"

namespace velvo::app {

// Runs until the system asks the program to end (SIGINT, SIGTERM; on Windows
// the console's Ctrl+C, Ctrl+Break or close, log-off, shut-down) or until
// CloseApplication; returns the exit status.
int RunBrowserMode(const CommandLine& options);

}  // namespace velvo::app
