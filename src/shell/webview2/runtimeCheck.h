// Whether the window can be had: the WebView2 loader (WebView2Loader.dll,
// shipped beside the program and loaded at run time) and the WebView2 runtime
// it finds on the machine. Without either the program offers the page in the
// default browser instead, asking in the user's language.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "backend/errors/errors.h"
#include "platform/win32/win.h"
#include "shell/webview2/webview2Sdk.h"

namespace velvo::shell::webview2 {

// The loader's two entry points the program uses, from a loaded DLL that
// stays loaded while this lives.
class Loader {
 public:
  using CreateEnvironment = decltype(&::CreateCoreWebView2EnvironmentWithOptions);
  using RuntimeVersion = decltype(&::GetAvailableCoreWebView2BrowserVersionString);

  ~Loader();
  Loader(const Loader&) = delete;
  Loader& operator=(const Loader&) = delete;

  // Loads the DLL; an error names what is missing.
  static Result<std::shared_ptr<Loader>> Load(const std::filesystem::path& dll);

  const CreateEnvironment createEnvironment;
  const RuntimeVersion runtimeVersion;

 private:
  Loader(HMODULE module, CreateEnvironment create, RuntimeVersion version)
      : createEnvironment(create), runtimeVersion(version), module_(module) {}
  HMODULE module_;
};

// What the probe found: a loader, and the installed runtime's version ("" with
// `problem` saying why when there is none).
struct RuntimeProbe {
  std::shared_ptr<Loader> loader;
  std::string version;
  std::string problem;
};

// The loader at `dll` and the runtime it finds.
RuntimeProbe ProbeRuntime(const std::filesystem::path& dll);

// The fallback decision: the window needs a loader and a runtime with a
// version; anything less means the offer of the browser.
inline bool CanShowWindow(const RuntimeProbe& probe) { return probe.loader && !probe.version.empty(); }

// The language of the offer: the program's own setting ("de", "en") where the
// user chose one, else the system's user-interface language (a LANGID);
// German or English.
enum class Language { German, English };
Language OfferLanguage(std::string_view setting, LANGID systemLanguage);

struct OfferText {
  std::wstring title;
  std::wstring text;  // a question: Yes opens the browser
};
OfferText BrowserOffer(Language language);

}  // namespace velvo::shell::webview2
