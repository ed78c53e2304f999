#include "main/browserMode.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

#include "backend/logging/logging.h"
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
  // Signals end the run. They are blocked before any thread exists, so every
  // thread inherits the mask, and one thread waits for them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  static std::atomic<WebHost*> host{nullptr};
  // Detached: it lives as long as the process and owns nothing.
  std::thread([signals] {
    int sig = 0;
    sigwait(&signals, &sig);
    if (WebHost* h = host.load()) {
      h->Quit();  // the run returns, endpoints stop, settings are flushed
    } else {
      std::_Exit(0);  // still starting: nothing to save yet
    }
  }).detach();

  Registry registry;
  EventBus events;
  return RunApplication(options, registry, events, [&]() -> std::unique_ptr<ShellHost> {
    auto made = std::make_unique<WebHost>(registry, events, options.listen, std::move(listening));
    host = made.get();
    return made;
  });
}

}  // namespace velvo::app
