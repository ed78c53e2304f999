// The browser-mode program: start-up and controller as in the desktop
// program, with the page served to a browser instead of a window.
#pragma once

#include "main/startup.h"

namespace velvo::shell {

// Runs until SIGINT/SIGTERM (or CloseApplication); returns the exit status.
int RunBrowserMode(const app::CommandLine& options);

}  // namespace velvo::shell
