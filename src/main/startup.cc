#include "main/startup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "backend/firewallCheck/firewallCheck.h"
#include "backend/firewallStates/firewallStates.h"
#include "backend/logging/finderLogger.h"
#include "backend/settings/settings.h"
#include "base/logging.h"
#include "platform/console.h"
#include "platform/process.h"

namespace velvo::app {
namespace {

std::string usage(const std::string& program, bool browserMode) {
  std::string text = "Usage of " + program + ":\n";
  text += "  -add-firewall-rules\n    \tAdd firewall rule for the current binary\n";
  text += "  -delete-firewall-rules\n    \tDelete firewall rule for the current binary\n";
  if (browserMode) text += "  -listen string\n    \tAddress to serve the page on (default \"127.0.0.1:0\")\n";
  return text;
}

// The option's name without its dashes and value: "--add-firewall-rules=0"
// names "add-firewall-rules".
std::string optionName(const std::string& arg) {
  const size_t dashes = arg.starts_with("--") ? 2 : arg.starts_with("-") ? 1 : 0;
  const std::string name = arg.substr(dashes);
  return name.substr(0, name.find('='));
}

bool namesFirewallOption(const std::string& arg) {
  if (!arg.starts_with("-")) return false;
  const std::string name = optionName(arg);
  return name == "add-firewall-rules" || name == "delete-firewall-rules";
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args, const std::string& program,
                                   bool browserMode, bool rootUnderPkexec) {
  ParsedCommandLine out;
  const auto fail = [&](const std::string& message, int status) {
    out.message = message + usage(program, browserMode);
    out.exitStatus = status;
    return out;
  };
  // A firewall option is the whole command line or absent. polkit's actions
  // pin the program and its first argument only: whatever followed would
  // ride on the consent given for the change (a second copy of the option
  // switching it off would start the whole program as root).
  if (std::any_of(args.begin(), args.end(), namesFirewallOption)) {
    if (args.size() == 1 && args[0].find('=') == std::string::npos) {
      const bool add = optionName(args[0]) == "add-firewall-rules";
      out.options.addFirewallRules = add;
      out.options.deleteFirewallRules = !add;
      return out;
    }
    return fail("a firewall option stands alone: " + program + " --add-firewall-rules or " + program +
                    " --delete-firewall-rules, with nothing before or after it\n",
                2);
  }
  // Under pkexec the program may only change the firewall: the page would
  // run as root, with root's settings and log, for whoever called pkexec.
  if (rootUnderPkexec) {
    return fail("refusing to start as root under pkexec: only --add-firewall-rules and --delete-firewall-rules "
                "are meant for it\n",
                2);
  }
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;  // the first non-option ends the options
    size_t dashes = arg[1] == '-' ? 2 : 1;
    if (dashes == 2 && arg.size() == 2) break;  // "--"
    std::string name = arg.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') return fail("bad flag syntax: " + arg + "\n", 2);
    std::optional<std::string> value;
    if (const auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    if (browserMode && name == "listen") {
      if (!value) {
        if (i + 1 >= args.size()) return fail("flag needs an argument: -listen\n", 2);
        value = args[++i];
      }
      out.options.listen = *value;
      continue;
    }
    if (name == "h" || name == "help") {
      out.message = usage(program, browserMode);
      out.exitStatus = 0;
      return out;
    }
    return fail("flag provided but not defined: -" + name + "\n", 2);
  }
  return out;
}

bool StartedAsRootByPkexec() {
  const char* caller = std::getenv("PKEXEC_UID");
  return caller && platform::IsAdministrator();
}

int RunApplication(const CommandLine& options, shell::Registry& registry, shell::EventBus& events,
                   const std::function<std::unique_ptr<ShellHost>()>& makeHost) {
  platform::KeepRunningWhenOutputCloses();
  const bool elevated = options.addFirewallRules || options.deleteFirewallRules;
  if (firewall::kElevatedInstanceWritesFiles || !elevated) {
    auto log = logging::New();
    if (log.err) {
      logging::Warn("Error when creating logger", "error", log.err);
    } else {
      logging::Info("Logger created");
    }
  }

  settings::Store& store = settings::Global();
  const Services services = SystemServices();
  firewall::Manager::System system = firewall::Manager::PlatformSystem();
  system.runProgram = services.runProgram;
  firewall::Manager firewall = firewall::Manager::ForThisSystem(
      store,
      firewall::Options{.addFirewallRules = options.addFirewallRules,
                        .deleteFirewallRules = options.deleteFirewallRules},
      std::move(system));
  const std::string state = firewall.ReadFirewallRule();  // ends the process for the two options
  logging::Error("FirewallState is ", "firewallState", state);

  store.LoadSettings(state);
  logging::SetThresholdFromDebugSwitch(store.GetDebugLogEnabled());
  const std::string flag = store.GetFirewallFlag();
  logging::Error("FirewallFlag is ", "firewallFlag", flag);
  const bool delayUdp = flag == firewall::kNotDecided && state != firewall::kNotSupported;
  logging::Info("Check firewall state in main", "delayUDP", delayUdp);

  // The application outlives the shell: page calls still in flight when the
  // shell's run ends may reach it.
  std::unique_ptr<App> app;
  std::unique_ptr<ShellHost> host = makeHost();
  app = std::make_unique<App>(store, events, host->shell(),
                              FirewallActions{
                                  .read = [&firewall] { return firewall.ReadFirewallRule(); },
                                  .add = [&firewall] { firewall.StartAdminProcessAndSetFirewallRule(); },
                                  .remove = [&firewall] { firewall.StartAdminProcessAndDeleteFirewallRule(); },
                              },
                              services);
  app->Register(registry);
  // A change waits for the user's consent on a thread of its own and may
  // finish after the window is gone, so its notice goes through the event
  // bus, which lives as long as the process, and not through the App.
  firewall.SetNotifier([&events](const Error& err) {
    logging::Error("SendError: " + ErrorDetail(err));
    events.Emit("SendError", ErrorDetail(err));
  });
  if (delayUdp) {
    logging::Info("Firewall will be set => use startup function which delays ");
  } else {
    logging::Info("Firewall is set => normal startup");
  }

  const WindowSettings window = store.GetWindow();
  shell::WindowOptions windowOptions{.title = "Velvo Vuzo Device Manager",
                                     .width = static_cast<int>(SaturatedWindowSize(double(window.Width))),
                                     .height = static_cast<int>(SaturatedWindowSize(double(window.Height)))};
  const Error err = host->Run(windowOptions, shell::RunHooks{
                                                 .startup = [&] { delayUdp ? app->StartUpDelayUDP() : app->StartUp(); },
                                                 .domReady = [&] { app->DomReady(); },
                                             });
  if (err) std::fprintf(stderr, "%s", ErrorDetail(err).c_str());
  registry.StopCalls();  // no page call reaches the application after this
  app->Shutdown();
  host.reset();
  return 0;
}

}  // namespace velvo::app
