// What velvo-device-manager-cli does with a parsed command, on the same core
// as the window program: the store over the same settings file, discovery
// and the IP change through the same endpoints, the manual addition and the
// import as the page's calls do them.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "backend/errors/errors.h"
#include "backend/services/services.h"
#include "cli/commandLine.h"

namespace velvo::settings {
class Store;
}

namespace velvo::cli {

// The terminal side: results, messages and progress, and the password.
struct Console {
  std::function<void(std::string_view)> out;  // results (pipeable)
  std::function<void(std::string_view)> err;  // messages
  bool progress = false;                      // standard error is a terminal: show the scan's progress
  bool askPassword = false;                   // standard input is a terminal: prompt for the password
  std::function<Result<std::string>()> readPassword;  // one line, not echoed on a terminal
};

// An outcome as the user reads it, with the exit status it ends in.
struct Outcome {
  int status;
  std::string message;
};
// The IP change's verdict (U-IP-02 to U-IP-05) in the page's English words.
Outcome IpChangeOutcome(const Error& verdict);
// The manual addition's result (U-AC-01 to U-AC-04 or another failure).
Outcome AddOutcome(const Error& result, const std::string& address);

// Runs the command with `store` loaded; returns the exit status.
int RunCommand(const Command& command, settings::Store& store, const Services& services, const Console& console);

}  // namespace velvo::cli
