// Starting programs, always with an argument vector, never through a shell
// string; on Windows without a console window.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace velvo::platform {

// The full path of a program found on the search path.
Result<std::string> FindProgram(std::string_view name);
// The full path of a program found in one of `folders`, searched in order;
// the search path is not looked at.
Result<std::string> FindProgram(std::string_view name, const std::vector<std::string>& folders);

// How RunCollecting runs a program. Windows takes only the defaults (other
// options are an error there).
struct RunOptions {
  // The program's whole environment ("NAME=value" each); without it, this
  // process's.
  std::optional<std::vector<std::string>> environment;
  // Standard error collected apart (ProgramRun::errorOutput) instead of
  // discarded.
  bool collectErrorOutput = false;
};

// A program that ran: its exit status (-1 when it did not end normally),
// what it wrote, and the error that kept it from starting.
struct ProgramRun {
  int status = -1;
  std::string output;
  std::string errorOutput;
  Error err;
  int signal = 0;  // the signal that ended it, where the system has signals
};

// The one way to run a program and wait for it: standard input is empty,
// standard output is collected, standard error as `options` says.
ProgramRun RunCollecting(const std::string& path, const std::vector<std::string>& args,
                         const RunOptions& options = {});

// RunCollecting with the defaults, its standard output as the result. A
// program that cannot be started, or ends with a non-zero status ("exit
// status N") or by a signal ("signal: ..."), is an error (the output so far
// is still returned).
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
