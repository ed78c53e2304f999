// The per-user data folder below a user folder whose name is not ASCII
// (C:\Users\Jürgen, C:\Users\ユーザー): the settings file, the copy of an
// invalid one, the log and its rotated files, the log folder handed to the
// file manager, and an exported file must all land in that very folder. On
// Windows this is where a path read in the ANSI code page would go astray;
// elsewhere the same steps must hold as well.
//
// The expected paths are built from UTF-8 literals with the standard
// library's own char8_t conversion, not with the program's, so a fault in the
// program's conversion cannot hide in the expectation.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "backend/logging/finderLogger.h"
#include "backend/settings/settings.h"
#include "main/app.h"
#include "support/recordingShell.h"
#include "support/testSupport.h"

namespace velvo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using shell::Json;
using velvo::testing::ReadFile;
using velvo::testing::WriteFile;

std::string text(const std::u8string& s) { return std::string(s.begin(), s.end()); }

// The path as UTF-8 text, by the standard library's own conversion.
std::string utf8(const fs::path& p) { return text(p.u8string()); }

// Points XDG_DATA_HOME, the first place the data folder is looked for, at a
// folder for the life of the object.
class ScopedDataHome {
 public:
  explicit ScopedDataHome(const fs::path& dir) {
#ifdef _WIN32
    if (const wchar_t* old = _wgetenv(kName)) saved_ = old;
    _wputenv_s(kName, dir.c_str());
#else
    if (const char* old = std::getenv(kName)) saved_ = old;
    setenv(kName, dir.c_str(), 1);
#endif
  }
  ~ScopedDataHome() {
#ifdef _WIN32
    _wputenv_s(kName, saved_ ? saved_->c_str() : L"");
#else
    if (saved_) {
      setenv(kName, saved_->c_str(), 1);
    } else {
      unsetenv(kName);
    }
#endif
  }
  ScopedDataHome(const ScopedDataHome&) = delete;
  ScopedDataHome& operator=(const ScopedDataHome&) = delete;

 private:
#ifdef _WIN32
  static constexpr const wchar_t* kName = L"XDG_DATA_HOME";
#else
  static constexpr const char* kName = "XDG_DATA_HOME";
#endif
  std::optional<fs::path::string_type> saved_;
};

struct UserName {
  const char* label;
  const char8_t* name;
};
void PrintTo(const UserName& user, std::ostream* out) { *out << user.label; }

class NonAsciiUserFolder : public ::testing::TestWithParam<UserName> {
 protected:
  NonAsciiUserFolder()
      : user_(root_.path() / u8"Users" / GetParam().name),
        dataHome_(user_ / u8"AppData" / u8"Local"),
        folder_(dataHome_ / u8"VelvoVavi"),
        env_(dataHome_) {}

  // The user's name as the program's text.
  std::string name() const { return text(GetParam().name); }
  fs::path settingsFile() const { return folder_ / u8"DeviceManagerSettings.json"; }
  fs::path logFile() const { return folder_ / u8"VelvoVaviDeviceManager.log"; }

  velvo::testing::TempDir root_;
  const fs::path user_, dataHome_, folder_;
  ScopedDataHome env_;
};

TEST_P(NonAsciiUserFolder, SettingsAreWrittenReadBackAndAnInvalidFileKept) {
  {
    settings::Store store;  // the real resolver: the per-user data folder
    store.LoadSettings("FW_NOT_SET");
    ASSERT_TRUE(fs::is_regular_file(settingsFile())) << "the defaults are written where they are looked for";
    ASSERT_FALSE(store.SetLanguage("de"));
    ASSERT_FALSE(store.AddViewSettings(text(u8"Ansicht f\u00fcr ") + name()));
  }
  {
    velvo::testing::CapturedLog log;
    settings::Store again;
    again.LoadSettings("FW_NOT_SET");
    for (const char* failure : {"  -> settings path can not be created!", "  -> settings file does not exist!",
                                "  -> settings file can not be read!", "  -> settings file has invalid format!"}) {
      EXPECT_FALSE(log.Contains(failure)) << failure;
    }
    const Json read = Json::parse(again.GetSettings());
    EXPECT_EQ(read["Language"], "de");
    EXPECT_EQ(read["View"], text(u8"Ansicht f\u00fcr ") + name());
  }

  velvo::testing::CapturedLog log;
  WriteFile(settingsFile(), "{ not json");
  settings::Store broken;
  broken.LoadSettings("FW_NOT_SET");
  const fs::path kept = folder_ / u8"DeviceManagerSettings.json.invalid";
  ASSERT_TRUE(fs::is_regular_file(kept));
  EXPECT_EQ(ReadFile(kept), "{ not json");
  EXPECT_EQ(Json::parse(ReadFile(settingsFile()))["Language"], "en") << "the defaults replace the invalid file";
  std::string loggedPath;
  for (const auto& r : log.Records())
    if (r["msg"] == "  -> invalid settings file kept") loggedPath = r["path"];
  EXPECT_EQ(loggedPath, utf8(kept));
}

TEST_P(NonAsciiUserFolder, LogIsWrittenAndRotatedInTheFolder) {
  const system_clock::time_point when = sys_days{2026y / 12 / 14} + 9h + 47min + 18s + 123ms;
  auto made = logging::New({.maxBytes = 1000, .now = [when] { return when; }});
  ASSERT_FALSE(made.err) << made.err.Message();
  const std::string payload(600, 'x');
  logging::Error("first", "payload", payload);
  logging::Error(text(u8"zweite Zeile f\u00fcr ") + name(), "payload", payload);  // rotates first
  ASSERT_FALSE(made.value.Close());  // waits for the compression
  velvo::testing::CapturedLog afterwards;  // no later line may reopen the file

  ASSERT_TRUE(fs::is_regular_file(logFile()));
  const Json last = Json::parse(ReadFile(logFile()));
  EXPECT_EQ(last["msg"], text(u8"zweite Zeile f\u00fcr ") + name());

  const fs::path rotated = folder_ / u8"VelvoVaviDeviceManager-2026-12-14T09-47-18.123.log.gz";
  ASSERT_TRUE(fs::is_regular_file(rotated)) << "rotated and compressed beside the log";
  const std::string gz = ReadFile(rotated);
  EXPECT_TRUE(gz.starts_with("\x1f\x8b")) << "gzip data";
  EXPECT_FALSE(fs::exists(folder_ / u8"VelvoVaviDeviceManager-2026-12-14T09-47-18.123.log"));
  EXPECT_FALSE(fs::exists(folder_ / u8"VelvoVaviDeviceManager-2026-12-14T09-47-18.123.log.gz.partial"));
}

TEST_P(NonAsciiUserFolder, ExportImportAndTheLogFolder) {
  velvo::testing::CapturedLog log;
  settings::Store store;
  store.LoadSettings("FW_NOT_SET");
  shell::EventBus events;
  shell::Registry registry;
  velvo::testing::RecordingShell shell(events);
  std::string openedFolder;
  Services services = velvo::testing::OfflineServices();
  services.openFolder = [&](const std::string& folder) {
    openedFolder = folder;
    return Error();
  };
  App app(store, events, shell, FirewallActions{.read = [] { return std::string("FW_NOT_SET"); }}, services);
  app.Register(registry);

  // The page shows the log's path and has the file manager open its folder;
  // both get the folder's name as it is.
  const auto logPath = registry.Call("GetLogFilePath", Json::array());
  ASSERT_FALSE(logPath.error);
  EXPECT_EQ(logPath.result, utf8(logFile()));
  ASSERT_FALSE(registry.Call("OpenLog", Json::array()).error);
  EXPECT_EQ(openedFolder, utf8(folder_));

  // The save dialog answers with a path in the user's documents.
  const fs::path documents = user_ / u8"Dokumente";
  fs::create_directories(documents);
  const fs::path exported = documents / (std::u8string(u8"Kameras von ") + GetParam().name + u8".json");
  shell.savePath = utf8(exported);
  const std::string exportText =
      R"({"Version":"1.1.0","Cameras":[{"ID":"1","SerialNumber":"SN-1","FirmwareVersion":"1.0","IP":"10.0.0.5",)"
      R"("Netmask":"255.0.0.0","Model":"M","DeviceType":"D","Name":")" +
      text(u8"Flur f\u00fcr ") + name() +
      R"(","Location":"","Favorite":true,"CustomCamera":false,"ConnectionState":"RUNTIME"}]})";
  const auto saved = registry.Call("SaveSettingsFile", Json::array({exportText}));
  ASSERT_FALSE(saved.error) << *saved.error;
  ASSERT_TRUE(fs::is_regular_file(exported));
  EXPECT_EQ(ReadFile(exported), exportText);

  // The page reads the chosen file and hands its text over.
  ASSERT_FALSE(registry.Call("ImportSettings", Json::array({ReadFile(exported)})).error);
  const auto cameras = store.GetCameras();
  ASSERT_EQ(cameras.size(), 1u);
  EXPECT_EQ(cameras[0].Name, text(u8"Flur f\u00fcr ") + name());
  EXPECT_EQ(Json::parse(ReadFile(settingsFile()))["Cameras"][0]["SerialNumber"], "SN-1")
      << "the import is saved in the user's folder";
  app.Shutdown();
}

INSTANTIATE_TEST_SUITE_P(UserNames, NonAsciiUserFolder,
                         ::testing::Values(UserName{"Juergen", u8"J\u00fcrgen"},
                                           UserName{"Katakana", u8"\u30e6\u30fc\u30b6\u30fc"}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace velvo::app
