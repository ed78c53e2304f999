/*
 * Loads the WebView2 loader DLL at run time, reads the installed runtime's version through it, and
 * chooses the language and text of the offer to use the default browser instead. A Loader is only
 * built once both entry points resolved, and it frees the module when it goes.
 */
#include "shell/webview2/runtimeCheck.h"

#include "platform/win32/win.h"

namespace velvo::shell::webview2 {

using platform::win32::ErrorText;
using platform::win32::Narrow;

Loader::~Loader() { FreeLibrary(module_); }

Result<std::shared_ptr<Loader>> Loader::Load(const std::filesystem::path& dll) {
  Result<std::shared_ptr<Loader>> out;
  HMODULE module = LoadLibraryW(dll.wstring().c_str());
  if (!module) {
    out.err = Error("the WebView2 loader " + Narrow(dll.wstring()) + " could not be loaded: " +
                    ErrorText(GetLastError()));
    return out;
  }
  // GetProcAddress hands back a generic function pointer; the SDK's header
  // gives its true type.
  auto create = reinterpret_cast<CreateEnvironment>(
      reinterpret_cast<void*>(GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions")));
  auto version = reinterpret_cast<RuntimeVersion>(
      reinterpret_cast<void*>(GetProcAddress(module, "GetAvailableCoreWebView2BrowserVersionString")));
  // Frees the module here because no Loader will own it, as with kernel32.dll.
  if (!create || !version) {
    FreeLibrary(module);
    out.err = Error("the WebView2 loader " + Narrow(dll.wstring()) + " lacks its entry points");
    return out;
  }
  out.value.reset(new Loader(module, create, version));
  return out;
}

RuntimeProbe ProbeRuntime(const std::filesystem::path& dll) {
  RuntimeProbe probe;
  auto loaded = Loader::Load(dll);
  if (loaded.err) {
    probe.problem = loaded.err.Message();
    return probe;
  }
  probe.loader = std::move(loaded.value);
  LPWSTR version = nullptr;
  const HRESULT result = probe.loader->runtimeVersion(nullptr, &version);
  // A success with a null or empty string still counts as no runtime; a failed HRESULT is turned
  // into its error text for the message.
  if (SUCCEEDED(result) && version && *version) {
    probe.version = Narrow(version);
  } else {
    probe.problem = FAILED(result) ? "no WebView2 runtime: " + ErrorText(static_cast<DWORD>(result))
                                   : "no WebView2 runtime is installed";
  }
  // The version string comes from COM's task allocator and must be freed on both paths;
  // CoTaskMemFree accepts null.
  CoTaskMemFree(version);
  return probe;
}

Language OfferLanguage(std::string_view setting, LANGID systemLanguage) {
  // Only a setting beginning with 'de' or 'en' decides; 'fr' on a German system falls to the
  // system language and gives German.
  if (setting.starts_with("de")) return Language::German;
  if (setting.starts_with("en")) return Language::English;
  return PRIMARYLANGID(systemLanguage) == LANG_GERMAN ? Language::German : Language::English;
}

OfferText BrowserOffer(Language language) {
  if (language == Language::German) {
    return {L"Velvo Vuzo Device Manager",
            L"Auf diesem Computer ist die WebView2-Laufzeit von Microsoft Edge nicht installiert, "
            L"ohne die das Programm sein Fenster nicht zeigen kann.\n\n"
            L"Soll das Programm stattdessen im Standardbrowser geöffnet werden?"};
  }
  return {L"Velvo Vuzo Device Manager",
          L"The Microsoft Edge WebView2 Runtime is not installed on this computer, and the program "
          L"cannot show its window without it.\n\n"
          L"Open the program in your default web browser instead?"};
}

}  // namespace velvo::shell::webview2
