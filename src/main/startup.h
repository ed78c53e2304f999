// Start-up: the command line, the log, the firewall state, the settings, and
// then the shell's run with the application bound to its page.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backend/errors/errors.h"
#include "main/app.h"

namespace velvo::app {

struct CommandLine {
  bool addFirewallRules = false;
  bool deleteFirewallRules = false;
  std::string listen = "127.0.0.1:0";  // browser mode only
};

struct ParsedCommandLine {
  CommandLine options;
  std::optional<int> exitStatus;  // set when the process is to end now (help, bad option)
  std::string message;            // for standard error
};

// A firewall option ("-add-firewall-rules" or "--delete-firewall-rules", one
// or two dashes) is the whole command line: anywhere else, with a value or
// beside anything, it ends the process with status 2. A process that pkexec
// started as root (`rootUnderPkexec`) accepts nothing else: status 2 as
// well. Otherwise: one or two leading dashes; parsing stops
// at the first argument that is no option, or after "--"; "-h"/"-help"
// print the usage (status 0); anything undefined prints it too (status 2).
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args, const std::string& program,
                                   bool browserMode, bool rootUnderPkexec);

// Whether pkexec started this process as root (it sets PKEXEC_UID).
bool StartedAsRootByPkexec();

// A shell ready to run the application's page.
class ShellHost {
 public:
  virtual ~ShellHost() = default;
  virtual shell::Shell& shell() = 0;
  // Blocks until the window is closed (or the server stopped).
  virtual Error Run(const shell::WindowOptions& window, const shell::RunHooks& hooks) = 0;
};

// Everything from the log to the end of the shell's run; returns the exit
// status. `makeHost` builds the shell once the settings are loaded.
int RunApplication(const CommandLine& options, shell::Registry& registry, shell::EventBus& events,
                   const std::function<std::unique_ptr<ShellHost>()>& makeHost);

}  // namespace velvo::app
