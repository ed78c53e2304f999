// Starting programs, always with an argument vector, never through a shell
// string; on Windows without a console window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace velvo::platform {

// The full path of a program found on the search path.
Result<std::string> FindProgram(std::string_view name);

// Runs a program and waits for it. Its standard output is the result; its
// standard error is discarded. A program that cannot be started, or ends with
// a non-zero status ("exit status N"), is an error (the output so far is
// still returned).
Result<std::string> RunProgram(const std::string& path, const std::vector<std::string>& args);

// Starts a program and leaves it running; nothing waits for it.
Error StartProgram(const std::string& path, const std::vector<std::string>& args);

// The desktop shell's execute call with a verb ("open", or "runas" to ask for
// elevation) and the window's show mode (0 hidden, 1 normal). Windows joins
// the arguments with single blanks into the parameter text, as the shell
// expects; elsewhere "open" starts the program with the argument vector and
// "runas" is not available.
Error ShellExecute(std::string_view verb, const std::string& path, const std::vector<std::string>& args,
                   int showMode);

// The full path of the running executable as the file system names it, the
// same however the program was started (on Windows: the letter case on disk
// and long names, not the spelling of the command that started it).
Result<std::string> ExecutablePath();

// Whether this process may change the system's firewall: on Windows, whether
// it can open the first physical drive for reading; elsewhere, root.
bool IsAdministrator();

// Opens a web address (http or https only) in the default browser, or a
// folder in the file manager; neither waits.
Error OpenUrl(const std::string& url);
Error OpenFolder(const std::string& folder);

}  // namespace velvo::platform
