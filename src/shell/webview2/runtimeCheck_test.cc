#include "shell/webview2/runtimeCheck.h"

#include <gtest/gtest.h>

#include "platform/process.h"
#include "platform/pathText.h"

namespace velvo::shell::webview2 {
namespace {

std::filesystem::path besideTheProgram(const char* name) {
  auto self = platform::ExecutablePath();
  EXPECT_FALSE(self.err) << self.err.Message();
  return platform::PathFromUtf8(self.value).parent_path() / name;
}

// The build puts the real loader beside the programs, as the installer puts
// it beside the window's program. Wine has no WebView2 runtime, so there the
// loader loads and finds none; on a Windows with the runtime it finds its
// version.
TEST(WebView2Runtime, TheWindowNeedsTheLoaderAndARuntime) {
  const RuntimeProbe real = ProbeRuntime(besideTheProgram("WebView2Loader.dll"));
  ASSERT_TRUE(real.loader) << real.problem;
  EXPECT_EQ(CanShowWindow(real), !real.version.empty());
  EXPECT_EQ(real.problem.empty(), !real.version.empty()) << real.problem;

  const struct {
    std::filesystem::path dll;
    std::string problem;
  } unusable[] = {
      {besideTheProgram("NoSuchLoader.dll"), "could not be loaded"},
      {"kernel32.dll", "lacks its entry points"},  // a DLL, but not the loader
  };
  for (const auto& c : unusable) {
    const RuntimeProbe probe = ProbeRuntime(c.dll);
    EXPECT_FALSE(CanShowWindow(probe)) << c.dll;
    EXPECT_FALSE(probe.loader) << c.dll;
    EXPECT_NE(probe.problem.find(c.problem), std::string::npos) << probe.problem;
  }
}

TEST(WebView2Runtime, TheOfferSpeaksTheSettingsLanguageElseTheSystems) {
  const LANGID german = MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN_AUSTRIAN);
  const LANGID english = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_UK);
  const LANGID french = MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH);
  const struct {
    std::string setting;
    LANGID system;
    Language expected;
  } cases[] = {
      {"de", english, Language::German},  {"en", german, Language::English},
      {"", german, Language::German},     {"", english, Language::English},
      {"", french, Language::English},    {"fr", german, Language::German},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OfferLanguage(c.setting, c.system), c.expected) << "'" << c.setting << "' " << c.system;
  }
  EXPECT_NE(BrowserOffer(Language::German).text, BrowserOffer(Language::English).text);
  EXPECT_NE(BrowserOffer(Language::German).text.find(L"Standardbrowser"), std::wstring::npos);
}

}  // namespace
}  // namespace velvo::shell::webview2
