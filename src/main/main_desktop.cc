// velvo-device-manager: the program in its desktop window. Without a display
// it serves its page to a browser instead and prints the address.
#include <cstdio>
#include <cstdlib>

#include "base/logging.h"
#include "main/browserMode.h"
#include "shell/webkitgtk/desktopShell.h"

namespace {

class DesktopHost : public velvo::app::ShellHost {
 public:
  DesktopHost(velvo::shell::Registry& registry, velvo::shell::EventBus& events) : shell_(registry, events) {}
  velvo::shell::Shell& shell() override { return shell_; }
  velvo::Error Run(const velvo::shell::WindowOptions& window, const velvo::shell::RunHooks& hooks) override {
    return shell_.Run(window, hooks);
  }

 private:
  velvo::shell::DesktopShell shell_;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace velvo;
  logging::Info("Parsing arguments");
  auto parsed = app::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), argv[0], false,
                                     app::StartedAsRootByPkexec());
  if (parsed.exitStatus) {
    std::fputs(parsed.message.c_str(), stderr);
    return *parsed.exitStatus;
  }
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!(x11 && *x11) && !(wayland && *wayland)) {
    // The firewall options change the firewall and end before any page
    // (the package's removal runs one): nothing is served then.
    if (!parsed.options.addFirewallRules && !parsed.options.deleteFirewallRules) {
      std::fprintf(stderr, "No display: serving the page to a browser instead.\n");
    }
    return app::RunBrowserMode(parsed.options);
  }
  shell::Registry registry;
  shell::EventBus events;
  return app::RunApplication(parsed.options, registry, events,
                             [&] { return std::make_unique<DesktopHost>(registry, events); });
}
