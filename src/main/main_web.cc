// velvo-device-manager-web: the program with its page served to a browser.
#include <cstdio>

#include "base/logging.h"
#include "main/browserMode.h"

int main(int argc, char** argv) {
  using namespace velvo;
  logging::Info("Parsing arguments");
  // true selects browser mode, which accepts -listen. Help or a bad option sets an exit status,
  // and its message goes to standard error.
  auto parsed = app::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), argv[0], true,
                                     app::StartedAsRootByPkexec());
  if (parsed.exitStatus) {
    std::fputs(parsed.message.c_str(), stderr);
    return *parsed.exitStatus;
  }
  return app::RunBrowserMode(parsed.options);
}
