// velvo-device-manager-cli: the camera list and the IP change from scripts
// and remote shells, on the window program's settings file and log.
#include <string>
#include <vector>

#include "backend/logging/finderLogger.h"
#include "backend/settings/settings.h"
#include "base/logging.h"
#include "cli/cli.h"
#include "cli/commandLine.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  using namespace velvo;
  platform::KeepRunningWhenOutputCloses();
  // Nothing of the log on the terminal: standard output carries the results.
  logging::SetDefault(std::make_shared<logging::Logger>(logging::Level::Warn, std::vector<logging::Logger::Sink>{}));
  const cli::ParsedCommand parsed = cli::ParseCommand(std::vector<std::string>(argv + 1, argv + argc));
  if (parsed.exitStatus) {
    platform::WriteStandardOutput(parsed.output);
    platform::WriteStandardError(parsed.error);
    return *parsed.exitStatus;
  }
  auto log = logging::New({}, logging::Echo::None);
  settings::Store store;
  store.LoadSettings(settings::kFirewallNotChecked);
  logging::SetThresholdFromDebugSwitch(store.GetDebugLogEnabled());
  const int status = cli::RunCommand(parsed.command, store, SystemServices(),
                                     cli::Console{
                                         .out = platform::WriteStandardOutput,
                                         .err = platform::WriteStandardError,
                                         .progress = platform::StandardErrorIsTerminal(),
                                         .askPassword = platform::StandardInputIsTerminal(),
                                         .readPassword = platform::ReadSecretLine,
                                     });
  store.Close();
  if (log.value.logRotator) (void)log.value.Close();
  return status;
}
