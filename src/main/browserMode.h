// The browser-mode program: start-up and controller as in the desktop
// program, with the page served to a browser instead of a window.
#pragma once

#include <functional>
#include <string>

#include "main/startup.h"

namespace velvo::app {

// Runs until the system asks the program to end (SIGINT, SIGTERM; on Windows
// the console's Ctrl+C, Ctrl+Break or close, log-off, shut-down) or until
// CloseApplication; returns the exit status. `listening` gets the page's
// address (with its token) once it is served, after it is printed: the
// window's program opens the browser there.
int RunBrowserMode(const CommandLine& options, std::function<void(const std::string& url)> listening = {});

}  // namespace velvo::app
