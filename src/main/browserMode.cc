/*
 * Serves the page over HTTP through a WebShell instead of a window; RunApplication does the
 * start-up and builds this host through the factory given to it. A stop handler, installed first,
 * reaches the host through a static atomic pointer that is set as soon as the host is made.
 */
#include "main/browserMode.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "base/logging.h"
#include "platform/stopRequest.h"
#include "shell/http/webShell.h"

namespace velvo::app {

using shell::EventBus;
using shell::Registry;
using shell::RunHooks;
using shell::Shell;
using shell::WebShell;
using shell::WindowOptions;
namespace {

class WebHost : public ShellHost {
 public:
  WebHost(Registry& registry, EventBus& events, std::string listen, std::function<void(const std::string&)> listening)
      : shell_(registry, events), listen_(std::move(listen)), listening_(std::move(listening)) {}
  Shell& shell() override { return shell_; }
  Error Run(const WindowOptions&, const RunHooks& hooks) override {
    // The listener gets the address only after the line is printed and stdout flushed.
    return shell_.Run(listen_, hooks, [this](const std::string& url) {
      std::printf("Velvo Vuzo Device Manager listening on %s\n", url.c_str());
      std::fflush(stdout);
      if (listening_) listening_(url);
    });
  }
  void Quit() { shell_.Quit(); }

 private:
  WebShell shell_;
  std::string listen_;
  std::function<void(const std::string&)> listening_;
};

}  // namespace

int RunBrowserMode(const CommandLine& options, std::function<void(const std::string& url)> listening) {
  // The system's stop requests (signals, the console's) end the run. Asked
  // for before any thread exists.
  static std::atomic<WebHost*> host{nullptr};
  platform::OnStopRequest([] {
    if (WebHost* h = host.load()) {
      h->Quit();  // the run returns, endpoints stop, settings are flushed
    } else {
      // _Exit ends the process at once, skipping destructors and atexit handlers.
      std::_Exit(0);  // still starting: nothing to save yet
    }
  });

  Registry registry;
  EventBus events;
  return RunApplication(options, registry, events, [&]() -> std::unique_ptr<ShellHost> {
    auto made = std::make_unique<WebHost>(registry, events, options.listen, std::move(listening));
    // Published before Run, so a stop arriving during the run reaches Quit.
    host = made.get();
    return made;
  });
}

}  // namespace velvo::app
