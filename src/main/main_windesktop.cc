// velvo-device-manager.exe: the program in its desktop window on Windows (a
// WebView2 web view). Without the WebView2 runtime it offers the page in the
// default browser instead and, when the user agrees, runs as browser mode
// and opens the browser at its address.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "backend/settings/settings.h"
#include "base/logging.h"
#include "main/browserMode.h"
#include "platform/dataDir.h"
#include "platform/pathText.h"
#include "platform/process.h"
#include "platform/stopRequest.h"
#include "platform/win32/win.h"
#include "shell/webview2/runtimeCheck.h"
#include "shell/webview2/webView2Shell.h"

#include <shellapi.h>

namespace {

using namespace velvo;

class WindowHost : public app::ShellHost {
 public:
  WindowHost(shell::Registry& registry, shell::EventBus& events, std::shared_ptr<shell::webview2::Loader> loader)
      : shell_(registry, events, std::move(loader)) {}
  shell::Shell& shell() override { return shell_; }
  Error Run(const shell::WindowOptions& window, const shell::RunHooks& hooks) override {
    return shell_.Run(window, hooks);
  }

 private:
  shell::WebView2Shell shell_;
};

// The arguments as UTF-8: the narrow argv would be in the ANSI code page.
std::vector<std::string> arguments() {
  std::vector<std::string> out;
  int count = 0;
  if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) out.push_back(platform::win32::Narrow(wide[i]));
    LocalFree(wide);
  }
  return out;
}

// The language the user chose in the page, where the settings file says so.
std::string languageSetting() {
  auto path = platform::ResolveDataFile(settings::kSettingsRelativePath);
  if (path.err) return "";
  std::ifstream file(path.value, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  settings::Settings read = settings::DefaultSettings();
  if (text.empty() || settings::readSettingsText(text, read)) return "";
  return read.Language;
}

// Asks whether the page may open in the browser instead of the window.
bool userTakesTheBrowser() {
  using namespace shell::webview2;
  const OfferText offer = BrowserOffer(OfferLanguage(languageSetting(), GetUserDefaultUILanguage()));
  return MessageBoxW(nullptr, offer.text.c_str(), offer.title.c_str(), MB_YESNO | MB_ICONWARNING | MB_SETFOREGROUND) ==
         IDYES;
}

}  // namespace

int main(int, char** argv) {
  logging::Info("Parsing arguments");
  auto parsed = app::ParseCommandLine(arguments(), argv[0], false, false);
  if (parsed.exitStatus) {
    std::fputs(parsed.message.c_str(), stderr);
    return *parsed.exitStatus;
  }
  // The firewall options change the firewall and end before any window, so
  // they need no web view.
  shell::webview2::RuntimeProbe probe;
  if (!parsed.options.addFirewallRules && !parsed.options.deleteFirewallRules) {
    auto self = platform::ExecutablePath();
    const auto folder = self.err ? std::filesystem::path() : platform::PathFromUtf8(self.value).parent_path();
    probe = shell::webview2::ProbeRuntime(folder / "WebView2Loader.dll");
    if (!shell::webview2::CanShowWindow(probe)) {
      logging::Warn("No window: the WebView2 runtime cannot be had", "problem", probe.problem);
      if (!userTakesTheBrowser()) return 1;
      return app::RunBrowserMode(parsed.options, [](const std::string& url) {
        if (Error err = platform::OpenUrl(url)) logging::ErrorWithDetail("The browser could not be opened", err);
      });
    }
    logging::Info("WebView2 runtime found", "version", probe.version);
  }
  // The console's signals (where there is a console) and the end of the
  // session close the window; the run then ends as after a click on its close
  // button. Asked for before any thread exists.
  static std::atomic<WindowHost*> host{nullptr};
  platform::OnStopRequest([] {
    if (WindowHost* h = host.load()) {
      h->shell().Quit();
    } else {
      std::_Exit(0);  // still starting: nothing to save yet
    }
  });
  shell::Registry registry;
  shell::EventBus events;
  return app::RunApplication(parsed.options, registry, events, [&] {
    auto made = std::make_unique<WindowHost>(registry, events, probe.loader);
    host = made.get();
    return made;
  });
}
