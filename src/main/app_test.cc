/*
 * Exercises the application object through its method registry, with a recording shell, a settings
 * file in a temporary directory, and recorders in place of the wire send and the HTTP client. The
 * fixture builds the store with an hour's write delay, so what is on disk during a test came from
 * an explicit save or flush. It then lets App register its methods, so call() goes through the
 * registry's argument checks. Tests read back shell events, the store, the captured log and the
 * recorders; the recorders share mutex_. Free tests cover the page's IP-change arguments and the
 * licence text.
 */
#include "main/app.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <condition_variable>
#include <limits>
#include <map>
#include <thread>

#include "backend/settings/settings.h"
#include "support/recordingShell.h"
#include "support/testSupport.h"

namespace velvo::app {
namespace {

using namespace std::chrono_literals;
using shell::Json;

// The application with a recording shell, no network interfaces, and HTTP
// and the wire replaced by recorders.
class AppTest : public ::testing::Test {
 protected:
  // The path function returns the file under the temporary directory with an empty error; the hour
  // given to the store is why sightings stay unwritten during a test unless something flushes.
  AppTest()
      : store_([this]() -> Result<std::filesystem::path> { return {dir_.path() / "s.json", {}}; }, 1h),
        shell_(events_) {
    // Passes the same rule text that the firewall read action below returns; GetFirewallRuleApp
    // later reports it as the rule.
    store_.LoadSettings("FW_NOT_SET");
    // The services' clock stands at 100000 ms: added cameras are stamped 100000, and the feed's
    // ten-second window starts at 90000.
    Services services = velvo::testing::OfflineServices(100000);
    // Every send succeeds with an empty Error and its payload is kept in order; the lock guards
    // the recorders, which the scan test also reads under it.
    services.send = [this](std::string_view, std::string_view data, int64_t) {
      std::lock_guard lock(mutex_);
      sent_.emplace_back(data);
      return Error();
    };
    // Every HTTP request is recorded and then fails as a transport error, so no camera ever
    // answers; the avatar test expects this error text, and the scan test expects the recorded
    // URLs.
    services.http = [this](std::string_view url, const platform::HttpHeaders&, std::chrono::milliseconds, size_t) {
      std::lock_guard lock(mutex_);
      requested_.emplace_back(url);
      return platform::HttpResult{.failure = platform::HttpResult::Failure::Transport, .error = Error("connection refused")};
    };
    app_ = std::make_unique<App>(store_, events_, shell_,
                                 FirewallActions{.read = [] { return std::string("FW_NOT_SET"); }}, services);
    app_->Register(registry_);
  }
  // app_ may already have been reset by a test; the app is shut down here while everything it was
  // given still exists.
  ~AppTest() override {
    if (app_) app_->Shutdown();
  }

  shell::CallResult call(const std::string& method, Json args = Json::array()) {
    return registry_.Call(method, args);
  }
  // Payloads of the SendError events in the order they were emitted, each as its string.
  std::vector<std::string> errorsSent() {
    std::vector<std::string> out;
    for (const auto& e : shell_.Events("SendError")) out.push_back(e.get<std::string>());
    return out;
  }

  // First member, so it is created before and destroyed after everything that logs.
  velvo::testing::CapturedLog log_;
  // Declared before store_, whose path function reads it.
  velvo::testing::TempDir dir_;
  settings::Store store_;
  shell::EventBus events_;
  shell::Registry registry_;
  velvo::testing::RecordingShell shell_;
  std::unique_ptr<App> app_;
  std::mutex mutex_;
  std::vector<std::string> sent_, requested_;
};

// A wrong argument count, an unknown name or a wrongly typed argument is refused by the registry
// with a message and emits nothing; one array argument passes and emits exactly one event.
TEST_F(AppTest, CallsAreCheckedBeforeTheyRun) {
  auto r = call("SendCameraData");
  ASSERT_TRUE(r.error);
  EXPECT_EQ(*r.error, "received 0 arguments to method 'SendCameraData', expected 1");
  EXPECT_TRUE(shell_.Events("SendCameraData").empty());
  EXPECT_EQ(*call("NoSuchMethod").error, "unknown method 'NoSuchMethod'");
  EXPECT_EQ(*call("SetLanguage", Json::array({7})).error, "argument 1 of method 'SetLanguage' must be a string");
  EXPECT_FALSE(call("SendCameraData", Json::array({Json::array()})).error);
  EXPECT_EQ(shell_.Events("SendCameraData").size(), 1u);
}

// Fractions are cut (1614.4 becomes 1614, 937.6 becomes 937), and x and y come from the shell's
// position, not from the page's 5 and 6; a string width or a non-object leaves the stored size as
// it was.
TEST_F(AppTest, WindowChangeStoresWholePixelsAndTheShellsPosition) {
  shell_.position = {311, 122};
  app_->controller().OnWindowChanged(Json{{"width", 1614.4}, {"height", 937.6}, {"x", 5}, {"y", 6}});
  EXPECT_EQ(store_.GetWindow(), (WindowSettings{.Height = 937, .Width = 1614, .X = 311, .Y = 122}));
  app_->controller().OnWindowChanged(Json{{"width", "wide"}, {"height", 3}});
  app_->controller().OnWindowChanged(Json::array({1, 2}));
  EXPECT_EQ(store_.GetWindow().Width, 1614) << "malformed changes are ignored";

  shell_.fitted = true;  // the shell fitted the window into a small screen
  app_->controller().OnWindowChanged(Json{{"width", 1280}, {"height", 800}});
  EXPECT_EQ(store_.GetWindow().Width, 1614) << "the fitted geometry is not the user's";
  shell_.fitted = false;  // the user resized it
  app_->controller().OnWindowChanged(Json{{"width", 1200}, {"height", 700}});
  EXPECT_EQ(store_.GetWindow(), (WindowSettings{.Height = 700, .Width = 1200, .X = 311, .Y = 122}));
}

TEST_F(AppTest, DomReadyMovesTheWindowThenShowsIt) {
  app_->DomReady();
  EXPECT_EQ(shell_.movedTo, (std::pair<int, int>{50, 50}));
  EXPECT_TRUE(shell_.shown);
}

// The password is the sixth argument; every log record's dump is searched for it, while the call
// itself must still be logged.
TEST_F(AppTest, PasswordNeverReachesTheLog) {
  ASSERT_FALSE(call("ChangeIPAddress",
                    Json::array({"SN1", "UID-1", "10.0.0.9", "255.0.0.0", "10.0.0.1", "hunter2-secret", false}))
                   .error);
  for (const auto& r : log_.Records()) EXPECT_EQ(r.dump().find("hunter2"), std::string::npos) << r.dump();
  EXPECT_TRUE(log_.Contains("App -> ChangeIPAddress runs"));
}

TEST(IpChangeRequestFromPage, EachArgumentLandsInItsField) {
  const auto r = IpChangeRequestFromPage(
      Json::array({"serial", "unique", "10.0.0.9", "255.0.0.0", "10.0.0.1", "password", true}));
  EXPECT_EQ(r.SerialNumber, "serial");
  EXPECT_EQ(r.UniqueID, "unique");
  EXPECT_EQ(r.Ip, "10.0.0.9");
  EXPECT_EQ(r.Netmask, "255.0.0.0");
  EXPECT_EQ(r.Gateway, "10.0.0.1");
  EXPECT_EQ(r.Password, "password");
  EXPECT_TRUE(r.DHCP);
}

TEST_F(AppTest, OutcomesReachThePageAsSendError) {
  call("ImportSettings", Json::array({R"({"Cameras":[]})"}));
  call("ImportSettings", Json::array({"not json"}));
  call("RefreshInterfaceConfigs");  // no interfaces at all: still reported
  call("OpenBrowser", Json::array({"192.168.000.10"}));
  call("OpenBrowser", Json::array({"192.168.0.10"}));
  const auto sent = errorsSent();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0], "Error: M-02: Settings successfully imported!\n");
  EXPECT_TRUE(sent[1].starts_with("Error: [json.exception.parse_error")) << sent[1];
  EXPECT_EQ(sent[2], "Error: M-01: IP Interface list refreshed!\n");
  EXPECT_EQ(sent[3], "Error: IP-01: No valid ip address\n");
  EXPECT_EQ(shell_.opened, std::vector<std::string>{"http://192.168.0.10"});
}

TEST_F(AppTest, KnownAddressIsNotQueriedAgain) {
  store_.AddCamera(CameraModel{.SerialNumber = "S1", .IP = "10.0.0.5", .InterfaceIP = "10.0.0.1"});
  call("AddCameraOverIP", Json::array({"10.0.0.5", false}));
  EXPECT_EQ(errorsSent(), std::vector<std::string>{"Error: U-AC-01: User adds custom camera which is already found!\n"});
  EXPECT_TRUE(requested_.empty());
  EXPECT_TRUE(store_.GetCameras()[0].Favorite);
  call("AddCameraOverIP", Json::array({"10.0.0.6", false}));
  EXPECT_EQ(errorsSent().back(), "Error: U-AC-02: User adds camera which is not reachable!\n");
  EXPECT_EQ(requested_, std::vector<std::string>{"http://10.0.0.6/deviceinfo"}) << "through the injected client";
}

// A moved camera counts as found only by a sighting at its new address made
// after the search began (the clock stands still here: a record stamped now
// is fresh, one stamped before is old).
TEST_F(AppTest, FindCameraAtWantsAFreshSightingAtTheNewAddress) {
  // The fixture's app is shut down and replaced by one with a 300 ms limit and 100 ms pauses, so
  // each not-found case ends after a few hundred milliseconds.
  app_->Shutdown();
  app_.reset();
  App app(store_, events_, shell_, FirewallActions{}, velvo::testing::OfflineServices(100000),
          ControllerOptions{.findAgainWithin = 300ms, .findAgainPause = 100ms});
  shell::Registry registry;
  app.Register(registry);
  // With the clock at 100000, S1's stamp equals the search's start and counts as fresh; S2's 99999
  // is one millisecond too old.
  store_.AddCamera(CameraModel{.SerialNumber = "S1", .IP = "10.0.0.5", .Timestamp = 100000, .InterfaceIP = "10.0.0.1"});
  store_.AddCamera(CameraModel{.SerialNumber = "S2", .IP = "10.0.0.7", .Timestamp = 99999, .InterfaceIP = "10.0.0.1"});
  struct Case {
    const char* serial;
    const char* ip;
    bool found;
    const char* last;
  };
  const Case cases[] = {
      {"S1", "10.0.0.5", true, "10.0.0.5"},
      {"S1", "", true, "10.0.0.5"},            // after a change to DHCP: any address
      {"S1", "10.0.0.9", false, "10.0.0.5"},   // not where it should be: its last address
      {"S2", "10.0.0.7", false, "10.0.0.7"},   // seen there, but before the search
      {"S3", "10.0.0.8", false, ""},           // never seen
  };
  for (const auto& c : cases) {
    const auto r = registry.Call("FindCameraAt", Json::array({c.serial, c.ip}));
    ASSERT_FALSE(r.error) << *r.error;
    // The expected ip is the stored record's address, or empty when the store has no record of
    // that serial.
    EXPECT_EQ(r.result, (Json{{"found", c.found}, {"ip", c.last}})) << c.serial << " at " << c.ip;
  }
  app.Shutdown();
}

TEST_F(AppTest, SavesGoThroughTheDialog) {
  // savePath is still unset here, so the dialog counts as cancelled: no error and, as checked
  // below, no settings file.
  EXPECT_FALSE(call("SaveSettingsFile", Json::array({"{}"})).error) << "a cancelled dialog is no failure";
  shell_.savePath = (dir_.path() / "licenses.txt").string();
  EXPECT_FALSE(call("SaveLicensesFile").error);
  ASSERT_EQ(shell_.dialogs.size(), 2u);
  EXPECT_EQ(shell_.dialogs[0].Title, "Save VelvoVaviDeviceManagerSettings.json");
  EXPECT_EQ(shell_.dialogs[0].Filters.at(0).Pattern, "*.json");
  EXPECT_EQ(shell_.dialogs[1].DefaultFilename, "VelvoVaviDeviceManagerLicenses.txt");
  EXPECT_EQ(shell_.dialogs[1].Filters.at(0).DisplayName, "Text files");
  EXPECT_EQ(velvo::testing::ReadFile(shell_.savePath), LicensesText());
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "VelvoVaviDeviceManagerSettings.json"));

  // A path inside a directory that does not exist makes SaveFile fail.
  shell_.savePath = (dir_.path() / "missing" / "x.json").string();
  EXPECT_TRUE(call("SaveFile", Json::array({"x", "x.json", Json::array({{{"DisplayName", "J"}, {"Pattern", "*.json"}}})}))
                  .error);
}

// The banner's first line is 59 hashes; the title line starts at offset 60, after that line's
// newline, is also 59 characters wide and ends in a hash.
TEST(Licenses, BannerThenEntriesThenOneEmptyLine) {
  const std::string text = LicensesText();
  const std::string hashes(59, '#');
  ASSERT_TRUE(text.starts_with(hashes + "\n#"));
  const std::string title = text.substr(60, text.find('\n', 60) - 60);
  EXPECT_EQ(title.size(), 59u);
  EXPECT_NE(title.find("Velvo Vuzo Device Manager licenses"), std::string::npos);
  EXPECT_TRUE(title.ends_with("#"));
  EXPECT_TRUE(text.ends_with("\n\n"));
}

// The library's entry runs from its name line to the next run of 52 dashes; it must hold the
// licence name on a line of its own and more than 500 characters.
TEST(Licenses, LibrariesFirstThenThePagePackagesEachWithVersionAndText) {
  const std::string text = LicensesText();
  const size_t library = text.find("\nnlohmann/json ");
  const size_t package = text.find("\nreact ");
  ASSERT_NE(library, std::string::npos);
  ASSERT_NE(package, std::string::npos);
  EXPECT_LT(library, package);
  // The library's entry carries the text of its licence, not only its name.
  const std::string entry = text.substr(library, text.find(std::string(52, '-'), library) - library);
  EXPECT_NE(entry.find("\nMIT\n"), std::string::npos);
  EXPECT_GT(entry.size(), 500u);
}

// The rule is what the fixture's firewall read returned; the flag is the undecided one, and the
// system follows the build's platform.
TEST_F(AppTest, FirewallAnswerCarriesRuleAndFlag) {
  auto r = call("GetFirewallRuleApp");
  ASSERT_FALSE(r.error);
#ifdef _WIN32
  const char* system = "windows";
#else
  const char* system = "linux";
#endif
  EXPECT_EQ(r.result, (Json{{"rule", "FW_NOT_SET"}, {"flag", "FW_NOT_DECIDED"}, {"system", system}}));
}

// The picture is fetched on a pool thread, so the test polls; the failing HTTP client still yields
// one event with a null avatar, the error text and the address.
TEST_F(AppTest, AvatarFailureStillBecomesItsEvent) {
  call("DownloadAvatar", Json::array({"10.0.0.77"}));
  ASSERT_TRUE(velvo::testing::Eventually([&] { return !shell_.Events("SendAvatarImage10.0.0.77").empty(); }));
  const auto events = shell_.Events("SendAvatarImage10.0.0.77");
  ASSERT_EQ(events.size(), 1u);
  const Json payload = Json::parse(events[0].get<std::string>());
  EXPECT_TRUE(payload["avatar"].is_null());
  EXPECT_EQ(payload["error"], "Error: error in the request: connection refused\n");
  EXPECT_EQ(payload["ip"], "10.0.0.77");
}

// At clock 100000 the feed keeps stamps from 90000 on: S1 at 95000 is in and S2 at 1 is out, both
// in GetCameraData and in the first event the feed loop sends after StartUp.
TEST_F(AppTest, FeedLoopSendsSelectionsOnceStarted) {
  store_.AddCamera(CameraModel{.SerialNumber = "S1", .Timestamp = 95000, .InterfaceIP = "10.0.0.1"});
  store_.AddCamera(CameraModel{.SerialNumber = "S2", .Timestamp = 1, .InterfaceIP = "10.0.0.1"});
  EXPECT_EQ(call("GetCameraData").result.size(), 1u);
  app_->StartUp();
  ASSERT_TRUE(velvo::testing::Eventually([&] { return !shell_.Events("SendCameraData").empty(); }));
  const auto events = shell_.Events("SendCameraData");
  ASSERT_FALSE(events.empty());
  ASSERT_EQ(events[0].size(), 1u);
  EXPECT_EQ(events[0][0]["SerialNumber"], "S1");
  EXPECT_EQ(events[0][0].begin().key(), "ID") << "records keep their field order";
}

// 1e300 saturates to the int32 maximum instead of wrapping; -5 as a size becomes 0.
TEST_F(AppTest, HugeWindowIsStoredSaturatedNotNegative) {
  app_->controller().OnWindowChanged(Json{{"width", 1e300}, {"height", -5}});
  EXPECT_EQ(store_.GetWindow().Width, 2147483647);
  EXPECT_EQ(store_.GetWindow().Height, 0);
}

// "Added" reaches the user only once the camera is in the file: the store in
// this fixture would otherwise write sightings an hour later.
TEST_F(AppTest, AddedCameraIsOnDiskWhenTheUserIsTold) {
  // The stamp is the fixture's clock; the file is read at once, without a flush by the test.
  call("AddCameraOverIP", Json::array({"10.0.0.6", true}));
  ASSERT_EQ(errorsSent(), std::vector<std::string>{"Error: U-AC-03: User adds camera successfully\n"});
  settings::Settings onDisk;
  ASSERT_FALSE(settings::readSettingsText(velvo::testing::ReadFile(dir_.path() / "s.json"), onDisk));
  ASSERT_EQ(onDisk.Cameras.size(), 1u);
  EXPECT_EQ(onDisk.Cameras[0].SerialNumber, "SN-10.0.0.6");
  EXPECT_EQ(onDisk.Cameras[0].Timestamp, 100000) << "stamped by the injected clock";
}

// After Shutdown, neither a flush of a newly added camera nor a settings call changes the file.
TEST_F(AppTest, NothingIsWrittenAfterShutdown) {
  app_->Shutdown();
  const std::string before = velvo::testing::ReadFile(dir_.path() / "s.json");
  store_.AddCamera(CameraModel{.SerialNumber = "late", .IP = "10.0.0.8"});
  store_.Flush();
  call("SetLanguage", Json::array({"de"}));
  EXPECT_EQ(velvo::testing::ReadFile(dir_.path() / "s.json"), before);
}

// The application may be destroyed while a picture is being fetched: the
// pool joins the fetch before anything it uses goes away (asan checks).
TEST_F(AppTest, ShutdownWaitsForAPictureUnderWay) {
  // Shutdown follows the request at once, while the fetch may still be waiting on the HTTP client.
  call("DownloadAvatar", Json::array({"10.0.0.77"}));
  app_->Shutdown();
  app_.reset();
}

// The page's way to the ranges: a refusal is the call's answer, a stored
// range is in the settings, a scan asks its addresses and reports its end.
TEST_F(AppTest, ScanRangesAreStoredRefusedAndScanned) {
  // A stored range answers null; a refusal answers with its problem and the range it conflicts
  // with, empty when there is none.
  EXPECT_EQ(call("AddScanRange", Json::array({"Lab", "10.20.0.0/30"})).result, nullptr);
  EXPECT_EQ(call("AddScanRange", Json::array({"", "10.20.0.1-10.20.0.9"})).result,
            (Json{{"Problem", "overlaps"}, {"Other", "10.20.0.0/30"}}));
  EXPECT_EQ(call("AddScanRange", Json::array({"", "fd00::/120"})).result,
            (Json{{"Problem", "notIpv4Range"}, {"Other", ""}}));
  const auto settings = Json::parse(call("GetSettings").result.get<std::string>());
  EXPECT_EQ(settings["ScanRanges"], Json::parse(R"([{"Name":"Lab","Range":"10.20.0.0/30"}])"));

  EXPECT_EQ(call("StartRangeScan", Json::array({Json::array()})).result, true);
  ASSERT_TRUE(velvo::testing::Eventually([&] {
    const auto events = shell_.Events("ScanProgress");
    return !events.empty() && events.back()["Running"] == false;
  }));
  EXPECT_EQ(shell_.Events("ScanProgress").back(),
            (Json{{"Asked", 2}, {"Total", 2}, {"Found", 0}, {"SecondsLeft", 0}, {"Running", false}, {"Cancelled", false}}));
  {
    std::lock_guard lock(mutex_);
    // Sorted because the scan's requests may be made in any order.
    std::sort(requested_.begin(), requested_.end());
    EXPECT_EQ(requested_, (std::vector<std::string>{"http://10.20.0.1/deviceinfo", "http://10.20.0.2/deviceinfo"}));
  }
  EXPECT_TRUE(store_.GetCameras().empty());

  // Removing the last range drops the key from the written file too.
  call("RemoveScanRange", Json::array({"10.20.0.0/30"}));
  EXPECT_TRUE(store_.GetScanRanges().empty());
  EXPECT_EQ(velvo::testing::ReadFile(dir_.path() / "s.json").find("ScanRanges"), std::string::npos);
}

}  // namespace
}  // namespace velvo::app
