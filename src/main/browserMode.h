// The browser-mode program: start-up and controller as in the desktop
// program, with the page served to a browser instead of a window.
#pragma once

#include "main/startup.h"

namespace velvo::app {

// Runs until SIGINT/SIGTERM (or CloseApplication); returns the exit status.
int RunBrowserMode(const CommandLine& options);

}  // namespace velvo::app
