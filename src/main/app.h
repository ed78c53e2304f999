// The application object: the methods the page calls by name, the hooks the
// shell calls, and SendError, through which every outcome the user should see
// reaches the page.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "backend/scanRanges/rangeScan.h"
#include "main/controller.h"
#include "shell/bridge.h"
#include "shell/shell.h"

namespace velvo::settings {
class Store;
}

namespace velvo::app {

// The firewall rule, as the start-up code wires it up.
struct FirewallActions {
  std::function<std::string()> read;     // the rule check: a firewall state
  std::function<void()> add;             // elevate or add (may end the process)
  std::function<void()> remove;          // elevate or delete (may end the process)
};

class App {
 public:
  App(settings::Store& store, shell::EventBus& events, shell::Shell& shell, FirewallActions firewall,
      Services services, ControllerOptions options = {});

  // Every bound method, registered by name with its argument types, by area.
  void Register(shell::Registry& registry);

  // Hooks of the shell.
  void StartUp();          // starts the controller at once
  void StartUpDelayUDP();  // waits for the user's firewall decision
  void DomReady();         // window to its saved place, then shown

  void SendError(const Error& err);
  Controller& controller() { return *controller_; }

  // The end of the run: the loops, downloads and endpoints stop, what is
  // pending is written once, and the store writes nothing after that.
  void Shutdown();

 private:
  void registerCameras(shell::Registry& r);
  void registerSettings(shell::Registry& r);
  void registerFirewall(shell::Registry& r);
  void registerFiles(shell::Registry& r);
  void registerApplication(shell::Registry& r);
  void registerScanRanges(shell::Registry& r);
  void registerBatch(shell::Registry& r);
  // Log, act, and report the act's outcome to the user (SendError); the call
  // itself answers nothing.
  void registerAction(shell::Registry& r, std::string name, std::vector<shell::ArgType> args, std::string logLine,
                      std::function<Error(const shell::Json&)> act);

  Error saveFile(const std::string& content, const std::string& defaultName, std::vector<shell::FileFilter> filters);

  settings::Store& store_;
  shell::EventBus& events_;
  shell::Shell& shell_;
  const FirewallActions firewall_;
  const Services services_;
  std::unique_ptr<Controller> controller_;
  std::unique_ptr<scanranges::RangeScanner> scanner_;  // the scan of address ranges; reports as "ScanProgress"
};

// The page's ChangeIPAddress arguments (already checked: six texts and a
// flag) as one request.
udpipchange::IpChangeRequest IpChangeRequestFromPage(const shell::Json& args);

// The licences of the page's third-party components, in the layout of the
// licences file: banner, entries, separators.
std::string LicensesText();

}  // namespace velvo::app
