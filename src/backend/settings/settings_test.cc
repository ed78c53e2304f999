/*
 * Exercises Store, which holds the settings in memory behind a path resolver and writes them to
 * one JSON file. User changes save at once, while camera sightings and window or interface updates
 * wait for a save delay. A sighting that only moves a time stamp waits for a longer stamp delay,
 * and Flush, Save and the store's destruction write what is pending. Writes take a lock file and
 * merge changes another program made to the file, so the tests also cover two stores on one file,
 * many threads, a held lock and a killed writer.
 */
#include "backend/settings/settings.h"

#include <atomic>
#include <csignal>
#include <future>
#include <random>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/dataDir.h"
#include "platform/pathText.h"
#include "support/testSupport.h"

namespace velvo::settings {
namespace {

namespace fs = std::filesystem;
using velvo::testing::CapturedLog;
using velvo::testing::Golden;
using velvo::testing::ReadFile;
using velvo::testing::TempDir;
using velvo::testing::WriteFile;
using namespace std::chrono_literals;

// A store whose file lives in a temporary folder, with the resolutions counted
// (every save resolves the path once).
class StoreTest : public ::testing::Test {
 protected:
  // The settings file sits two levels below the temporary folder, and the resolver creates its
  // parent on demand.
  fs::path file() const { return dir_.path() / "VelvoVavi" / "DeviceManagerSettings.json"; }

  // delay is how long pending sightings wait for the background write, and stampDelay is how long
  // a sighting that only moves a time stamp may wait; the defaults of 10s and 1min keep both out
  // of reach unless a test flushes.
  std::unique_ptr<Store> makeStore(std::chrono::milliseconds delay = 10s, std::chrono::milliseconds stampDelay = 1min) {
    return std::make_unique<Store>(
        [this]() -> Result<fs::path> {
          // Counted even when resolution fails, so the count tracks save attempts rather than
          // successful writes.
          ++resolutions_;
          if (failResolve_) return {{}, Error("no data folder")};
          // Each resolution creates the folder if needed, so a store's first write has a place to
          // go.
          fs::create_directories(file().parent_path());
          return {file(), {}};
        },
        delay, stampDelay);
  }

  TempDir dir_;
  CapturedLog log_;
  // Atomic because delayed saves run on the store's own writer thread while the test reads the
  // count.
  std::atomic<int> resolutions_{0};
  // When set, every resolution returns an error instead of a path; the flag is read at each call.
  bool failResolve_ = false;
};

// A sighting in RUNTIME state whose ID is the serial prefixed with U and whose time stamp is 1, so
// two calls with the same arguments give equal records.
CameraModel cam(std::string serial, std::string ip, std::string iface = "10.0.0.1") {
  return CameraModel{.ID = "U" + serial,
                     .SerialNumber = std::move(serial),
                     .IP = std::move(ip),
                     .Timestamp = 1,
                     .ConnectionState = "RUNTIME",
                     .InterfaceIP = std::move(iface)};
}

TEST_F(StoreTest, MissingFileIsCreatedWithDefaults) {
  auto store = makeStore();
  store->LoadSettings("FW_NOT_SET");
  // The new file holds DefaultSettings exactly, while memory also carries the flag that
  // applyDefaults derives for check result FW_NOT_SET, here FW_NOT_DECIDED.
  EXPECT_EQ(ReadFile(file()), Golden("default_settings.json"));
  EXPECT_EQ(store->Snapshot(), [] {
    Settings s = DefaultSettings();
    s.FirewallFlag = "FW_NOT_DECIDED";
    return s;
  }());
  EXPECT_TRUE(log_.Contains("  -> settings file does not exist!"));
  EXPECT_FALSE(log_.Contains("  -> settings file has invalid format!"));

  // A check result of FW_CORRECT sets the flag directly, as in the applyDefaults table.
  auto correct = makeStore();
  correct->LoadSettings("FW_CORRECT");
  EXPECT_EQ(correct->GetFirewallFlag(), "FW_CORRECT");
}

TEST_F(StoreTest, InvalidFileIsKeptAsideAndReplacedByDefaults) {
  const std::string bad = R"({"SearchInterval":"5","Cameras":[{"SerialNumber":"keep me"}]})";
  // An empty file and a non-object count as invalid just like a wrong type, and no camera from bad
  // may survive.
  for (const std::string& content : {std::string(), std::string("[]"), bad}) {
    WriteFile(file(), content);
    auto store = makeStore();
    store->LoadSettings("FW_NOT_SET");
    EXPECT_EQ(ReadFile(file()), Golden("default_settings.json")) << content;
    // The rejected text is kept byte for byte beside the file with .invalid appended, before
    // defaults replace it.
    EXPECT_EQ(ReadFile(file().string() + ".invalid"), content);
    EXPECT_TRUE(store->GetCameras().empty());
    EXPECT_TRUE(log_.Contains("  -> settings file has invalid format!"));
  }
}

TEST_F(StoreTest, ValidFileIsTakenWithLoadTimeFixUps) {
  WriteFile(file(), R"({"version":"1.0.0","searchinterval":0,"window":{"Height":0,"Width":700},
                       "cameras":[{"SerialNumber":"A","CameraStates":"kept"}],"FirewallFlag":"FW_NOT_SET"})");
  auto store = makeStore();
  // The lowercase keys are read ignoring case, and the fix-ups then raise the version, turn
  // interval 0 into 5 and leave the half-zero window alone.
  store->LoadSettings("FW_NOT_SET");
  const Settings s = store->Snapshot();
  EXPECT_EQ(s.Version, "1.1.0");
  EXPECT_EQ(s.SearchInterval, 5);
  EXPECT_EQ(s.Window, (WindowSettings{.Height = 0, .Width = 700, .X = 0, .Y = 0}));
  EXPECT_EQ(s.View, "");  // no default for a value the file lacks
  EXPECT_EQ(s.FirewallFlag, "FW_NOT_SET");
  ASSERT_EQ(s.Cameras.size(), 1u);
  EXPECT_EQ(s.Cameras[0].CameraStates, "kept");
  // The fix-ups reach the file only with the next save.
  EXPECT_NE(ReadFile(file()).find("\"searchinterval\":0"), std::string::npos);
  // Save returns a falsy error on success and writes memory over the file, with canonical key case
  // and the fix-ups.
  ASSERT_FALSE(store->Save());
  EXPECT_NE(ReadFile(file()).find("\"SearchInterval\": 5"), std::string::npos);
}

TEST_F(StoreTest, UnresolvablePathStartsWithDefaultsAndSavesReportST02) {
  // Set before the store exists, so LoadSettings itself cannot resolve a path.
  failResolve_ = true;
  auto store = makeStore();
  store->LoadSettings("FW_CORRECT");
  Settings want = DefaultSettings();
  want.FirewallFlag = "FW_CORRECT";
  EXPECT_EQ(store->Snapshot(), want);
  EXPECT_TRUE(log_.Contains("  -> settings path can not be created!"));
  // The failed resolution on save is reported as ST02PathNotCreated.
  EXPECT_TRUE(store->SetLanguage("de").Is(errors::ST02PathNotCreated));
  EXPECT_EQ(store->Snapshot().Language, "de");  // the change stays in memory
}

TEST_F(StoreTest, UnwritableFileReportsST04WithTheCauseLogged) {
  auto store = makeStore();
  store->LoadSettings("FW_NOT_SET");
  fs::remove(file());
  // A directory at the file's path makes the final rename fail, so the write reaches its last step
  // and reports ST04.
  fs::create_directory(file());  // a folder where the file should be
  const Error err = store->AddViewSettings("table");
  EXPECT_TRUE(err.Is(errors::ST04NotWritten));
  const auto msgs = log_.Messages();
  auto it = std::find(msgs.begin(), msgs.end(), "  -> settings can not be written!");
  ASSERT_NE(it, msgs.end());
  ASSERT_NE(std::next(it), msgs.end());
  // The cause follows on the very next log line, as a message beginning with the failing rename
  // and ending with a newline.
  EXPECT_TRUE(std::next(it)->starts_with("Error: rename ")) << *std::next(it);
  EXPECT_TRUE(std::next(it)->ends_with("\n"));
}

TEST_F(StoreTest, UserSettingsSaveAtOnce) {
  auto store = makeStore();
  store->LoadSettings("FW_NOT_SET");
  // Each of these saves before returning, so the file read right after holds all four without any
  // Flush.
  ASSERT_FALSE(store->SetLanguage("de"));
  ASSERT_FALSE(store->AddViewSettings("table"));
  ASSERT_FALSE(store->ChangeFirewallHintState(false));
  ASSERT_FALSE(store->EnableDebugLog(true));
  Settings onDisk = DefaultSettings();
  ASSERT_FALSE(readSettingsText(ReadFile(file()), onDisk));
  EXPECT_EQ(onDisk.Language, "de");
  EXPECT_EQ(onDisk.View, "table");
  EXPECT_FALSE(onDisk.ShowFirewallHint);
  EXPECT_TRUE(onDisk.DebugLogEnabled);
}

TEST_F(StoreTest, SightingsAreSavedOnceForAWholeBurst) {
  auto store = makeStore(10s);
  store->LoadSettings("FW_NOT_SET");
  // Taken after loading, so only writes caused by the burst are counted.
  const int before = resolutions_;
  // 1000 sightings of 50 serials, each serial always at the same address, so merging must leave
  // exactly 50 records.
  for (int i = 0; i < 1000; ++i) store->AddCamera(cam("S" + std::to_string(i % 50), "10.0.0." + std::to_string(i % 50)));
  store->SetWindow({.Height = 1, .Width = 2, .X = 3, .Y = 4});
  store->DeleteInterfaceConfigs();
  store->SetInterfaceConfig("10.0.0.1", 15055, true, std::vector<int64_t>{15055, 15155}, "255.0.0.0");
  EXPECT_EQ(resolutions_, before) << "nothing is written before the delay";
  // Flush writes everything pending in a single save: one resolution for the whole burst plus the
  // window and interface changes.
  store->Flush();
  EXPECT_EQ(resolutions_, before + 1);
  Settings onDisk;
  ASSERT_FALSE(readSettingsText(ReadFile(file()), onDisk));
  EXPECT_EQ(onDisk.Cameras.size(), 50u);
  EXPECT_EQ(onDisk.Window.Width, 2);
  EXPECT_EQ(onDisk.Interfaces.size(), 1u);
  store->Flush();
  EXPECT_EQ(resolutions_, before + 1) << "nothing left to write";
}

TEST_F(StoreTest, PendingSightingsAreWrittenByTheWriterAndAtTheEnd) {
  {
    // With a 20ms delay the store's writer saves the sighting by itself, and Eventually polls the
    // file until it shows.
    auto store = makeStore(20ms);
    store->LoadSettings("FW_NOT_SET");
    store->AddCamera(cam("A", "10.0.0.5"));
    EXPECT_TRUE(velvo::testing::Eventually([&] { return ReadFile(file()).find("\"A\"") != std::string::npos; }));
  }
  {
    // A 10s delay cannot pass within this scope, so only the store's destruction can write B.
    auto store = makeStore(10s);
    store->LoadSettings("FW_NOT_SET");
    store->AddCamera(cam("B", "10.0.0.6"));
  }  // the store's end writes what is pending
  EXPECT_NE(ReadFile(file()).find("\"B\""), std::string::npos);
}

// The same answer again moves only the camera's time stamp, which may wait
// for the stamp delay; a first sighting or a changed field is written within
// the save delay as before (and carries the stamps with it), and the end of
// the run writes the stamps still waiting.
TEST_F(StoreTest, MovedStampsWaitWhileNewsIsWrittenSoon) {
  {
    // With save delay 0 and stamp delay 1h, news is written at once and a moved stamp alone is not
    // written within the test.
    auto store = makeStore(0ms, 1h);
    store->LoadSettings("FW_NOT_SET");
    store->AddCamera(cam("A", "10.0.0.5"));
    ASSERT_TRUE(velvo::testing::Eventually([&] { return ReadFile(file()).find("\"A\"") != std::string::npos; }));
    // Flush settles the first write, so the resolution count below starts from a quiet store.
    store->Flush();
    const int written = resolutions_;
    CameraModel again = cam("A", "10.0.0.5");
    again.Timestamp = 2;
    // Same fields with only a new time stamp: memory takes the stamp, and the file waits for the
    // stamp delay.
    store->AddCamera(again);
    // 100ms is far beyond the 0ms save delay, so any write of the stamp would have shown in the
    // count.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(resolutions_, written) << "a moved stamp alone waits";
    EXPECT_EQ(store->GetCameras().at(0).Timestamp, 2);

    // A new camera is news, and its save carries the waiting stamp 2 of A along.
    store->AddCamera(cam("B", "10.0.0.6"));
    ASSERT_TRUE(velvo::testing::Eventually([&] { return ReadFile(file()).find("\"B\"") != std::string::npos; }));
    Settings onDisk;
    ASSERT_FALSE(readSettingsText(ReadFile(file()), onDisk));
    EXPECT_EQ(onDisk.Cameras.at(0).Timestamp, 2);

    CameraModel renamed = cam("A", "10.0.0.5");
    renamed.Timestamp = 3;
    renamed.Name = "renamed";
    // A changed name with a new stamp counts as a change and is written soon.
    store->AddCamera(renamed);
    ASSERT_TRUE(velvo::testing::Eventually([&] { return ReadFile(file()).find("renamed") != std::string::npos; }));

    again.Timestamp = 4;
    store->AddCamera(again);  // the name back: a change, not a stamp
    ASSERT_TRUE(velvo::testing::Eventually([&] { return ReadFile(file()).find("renamed") == std::string::npos; }));
    CameraModel stamped = again;
    stamped.Timestamp = 5;
    // Only the stamp moves again, so stamp 5 waits and reaches the file only through the
    // destruction at the end of the scope.
    store->AddCamera(stamped);
  }
  Settings onDisk;
  ASSERT_FALSE(readSettingsText(ReadFile(file()), onDisk));
  EXPECT_EQ(onDisk.Cameras.at(0).Timestamp, 5) << "the end of the run writes the waiting stamp";
}

// Stamps moved while another program wrote the file land on what it wrote.
TEST_F(StoreTest, MovedStampsReachAFileAnotherProgramChanged) {
  auto window = makeStore();
  window->LoadSettings("FW_NOT_SET");
  window->AddCamera(cam("X", "10.0.0.2"));
  window->Flush();
  // The second store reads the file after the first one wrote X, then saves a favourite at once.
  auto cli = makeStore();
  cli->LoadSettings("FW_NOT_SET");
  ASSERT_FALSE(cli->UpdateFavorite("X", true));
  CameraModel later = cam("X", "10.0.0.2");
  later.Timestamp = 9;
  // The first store's stamp write must merge with the file the second store changed, not overwrite
  // its favourite.
  window->AddCamera(later);
  window->Flush();
  Settings onDisk;
  ASSERT_FALSE(readSettingsText(ReadFile(file()), onDisk));
  ASSERT_EQ(onDisk.Cameras.size(), 1u);
  EXPECT_TRUE(onDisk.Cameras[0].Favorite);
  EXPECT_EQ(onDisk.Cameras[0].Timestamp, 9);
}

TEST_F(StoreTest, FirewallFlagReloadKeepsPendingSightings) {
  auto store = makeStore(10s);
  store->LoadSettings("FW_NOT_SET");
  store->AddCamera(cam("A", "10.0.0.5"));
  // The flag change saves at once, and A, still waiting for the 10s delay, must stay in memory
  // across it.
  store->SetFirewallFlag("FW_CORRECT");
  EXPECT_EQ(store->GetFirewallFlag(), "FW_CORRECT");
  ASSERT_EQ(store->GetCameras().size(), 1u);
  EXPECT_NE(ReadFile(file()).find("\"FW_CORRECT\""), std::string::npos);
}

// Merge rule of AddCamera: each case starts from a stored list, adds one
// sighting, and states the list that must result.
TEST_F(StoreTest, AddCameraMergesBySerialAndReplacesPlaceholders) {
  // Sets both marks on a copy; the merge keeps them from the stored record or, for a placeholder,
  // sets both.
  const auto flags = [](CameraModel c, bool fav, bool custom) {
    c.Favorite = fav;
    c.CustomCamera = custom;
    return c;
  };
  const CameraModel placeholder5 = flags(CameraModel{.ID = "UID-10.0.0.5", .SerialNumber = "SN-10.0.0.5",
                                                     .IP = "10.0.0.5", .ConnectionState = "NOT_FOUND"},
                                         true, true);
  struct Case {
    const char* name;
    std::vector<CameraModel> stored;
    CameraModel sighting;
    std::vector<CameraModel> want;
  };
  // Taken together, the cases set these rules. A serial match replaces the record in place but
  // keeps Favorite and CustomCamera. A stored serial starting with SN- at the same address,
  // compared as text, is replaced and gets both marks. Every matching record is replaced, and only
  // with no match is the sighting appended.
  const std::vector<Case> cases = {
      {"first sighting is appended", {cam("A", "10.0.0.1")}, cam("B", "10.0.0.2"),
       {cam("A", "10.0.0.1"), cam("B", "10.0.0.2")}},
      {"new address keeps place and marks", {flags(cam("A", "10.0.0.1"), true, false), cam("B", "10.0.0.2")},
       cam("A", "10.0.0.9", "10.0.0.8"), {flags(cam("A", "10.0.0.9", "10.0.0.8"), true, false), cam("B", "10.0.0.2")}},
      {"hand-added camera keeps both flags", {flags(cam("A", "10.0.0.1", ""), true, true)}, cam("A", "10.0.0.1"),
       {flags(cam("A", "10.0.0.1"), true, true)}},
      {"placeholder at the same address is replaced", {placeholder5}, cam("X", "10.0.0.5"),
       {flags(cam("X", "10.0.0.5"), true, true)}},
      {"placeholder elsewhere stays", {placeholder5}, cam("X", "10.0.0.6"), {placeholder5, cam("X", "10.0.0.6")}},
      {"bare SN- is a placeholder", {CameraModel{.SerialNumber = "SN-", .IP = "10.0.0.5"}}, cam("X", "10.0.0.5"),
       {flags(cam("X", "10.0.0.5"), true, true)}},
      {"SN without hyphen is not", {CameraModel{.SerialNumber = "SN", .IP = "10.0.0.5"}}, cam("X", "10.0.0.5"),
       {CameraModel{.SerialNumber = "SN", .IP = "10.0.0.5"}, cam("X", "10.0.0.5")}},
      {"same serial twice: both replaced, each keeps its flags",
       {flags(cam("A", "10.0.0.1"), true, false), flags(cam("A", "10.0.0.2"), false, true)}, cam("A", "10.0.0.3"),
       {flags(cam("A", "10.0.0.3"), true, false), flags(cam("A", "10.0.0.3"), false, true)}},
      {"camera and placeholder both replaced", {cam("X", "10.0.0.7"), placeholder5}, cam("X", "10.0.0.5"),
       {cam("X", "10.0.0.5"), flags(cam("X", "10.0.0.5"), true, true)}},
      {"same address, other serial: appended", {cam("A", "10.0.0.1")}, cam("B", "10.0.0.1"),
       {cam("A", "10.0.0.1"), cam("B", "10.0.0.1")}},
      {"empty serials match each other", {cam("", "10.0.0.1")}, cam("", "10.0.0.2"), {cam("", "10.0.0.2")}},
      {"addresses compare as written", {CameraModel{.SerialNumber = "SN-010.0.0.5", .IP = "010.0.0.5"}},
       cam("X", "10.0.0.5"), {CameraModel{.SerialNumber = "SN-010.0.0.5", .IP = "010.0.0.5"}, cam("X", "10.0.0.5")}},
  };
  for (const auto& c : cases) {
    auto store = makeStore();
    store->LoadSettings("FW_NOT_SET");
    // Importing an empty object empties the camera list before the seed below.
    ASSERT_FALSE(store->Import("{}"));
    {
      // Seed the list through a file so each case starts exactly as stated.
      Settings s = store->Snapshot();
      s.Cameras = c.stored;
      WriteFile(file(), EncodeSettingsFile(s));
      // Loading again on the same store replaces its list with the seeded one.
      store->LoadSettings("FW_NOT_SET");
    }
    store->AddCamera(c.sighting);
    EXPECT_EQ(store->GetCameras(), c.want) << c.name;
  }
}

// The merge finds its records through an index; whatever the history of the
// list (duplicates from an import, placeholders, removals, moves), it must
// match exactly the records the plain walk over the list would.
TEST_F(StoreTest, IndexedMergeMatchesTheWalkOverTheList) {
  // The reference merge: every record with the sighting's serial takes the sighting but keeps its
  // two marks, every SN- record at the sighting's address takes it with both marks set, and only
  // without any match is it appended.
  const auto walk = [](std::vector<CameraModel>& list, const CameraModel& c) {
    bool matched = false;
    for (auto& stored : list) {
      if (stored.SerialNumber == c.SerialNumber) {
        const bool f = stored.Favorite, h = stored.CustomCamera;
        stored = c;
        stored.Favorite = f;
        stored.CustomCamera = h;
        matched = true;
      } else if (stored.IP == c.IP && stored.SerialNumber.starts_with("SN-")) {
        stored = c;
        stored.Favorite = stored.CustomCamera = true;
        matched = true;
      }
    }
    if (!matched) list.push_back(c);
  };
  // The start holds serial S1 twice and a placeholder, so the index must cope with a list it did
  // not build itself.
  WriteFile(file(), R"({"Cameras":[
      {"ID":"a","SerialNumber":"S1","IP":"10.0.0.1"},{"ID":"b","SerialNumber":"S1","IP":"10.0.0.2"},
      {"ID":"c","SerialNumber":"SN-10.0.0.3","IP":"10.0.0.3","Favorite":true,"CustomCamera":true}]})");
  auto store = makeStore();
  store->LoadSettings("FW_NOT_SET");
  ASSERT_EQ(store->GetCameras().size(), 3u);
  std::vector<CameraModel> model = store->GetCameras();
  // A fixed seed keeps the 3000 steps the same on every run, so a failing step number can be
  // replayed.
  std::mt19937 random(7);
  for (int step = 0; step < 3000; ++step) {
    const int r = int(random() % 100);
    // About 3 in 100 steps remove every record at a random address, in store and model alike.
    if (r < 3) {
      const std::string ip = "10.0.0." + std::to_string(random() % 6);
      ASSERT_FALSE(store->RemoveCameraList({ip}));
      std::erase_if(model, [&](const CameraModel& c) { return c.IP == ip; });
      continue;
    }
    const std::string ip = "10.0.0." + std::to_string(random() % 6);
    // r from 3 to 14 gives a placeholder serial at the sighting's own address, and other steps
    // pick among five real serials.
    const std::string serial = r < 15 ? "SN-" + ip : "S" + std::to_string(random() % 5);
    const CameraModel c{.SerialNumber = serial, .IP = ip, .Timestamp = step, .Favorite = r % 2 == 0};
    store->AddCamera(c);
    walk(model, c);
    ASSERT_EQ(store->GetCameras(), model) << "step " << step;
  }
}

TEST_F(StoreTest, GetCamerasHandsOutACopy) {
  auto store = makeStore();
  store->LoadSettings("FW_NOT_SET");
  store->AddCamera(cam("A", "10.0.0.1"));
  auto copy = store->GetCameras();
  store->AddCamera(cam("A", "10.0.0.2"));
  store->AddCamera(cam("B", "10.0.0.3"));
  // The copy taken earlier still shows one record at its old address, though the store has since
  // moved A and added B.
  ASSERT_EQ(copy.size(), 1u);
  EXPECT_EQ(copy[0].IP, "10.0.0.1");
}

TEST_F(StoreTest, FavouritesAndRemovalSaveAndReport) {
  auto store = makeStore();
  store->LoadSettings("FW_NOT_SET");
  for (auto c : {cam("A", "10.0.0.1"), cam("B", "10.0.0.2"), cam("C", "10.0.0.1"), cam("D", "10.0.0.4")})
    store->AddCamera(c);
  ASSERT_FALSE(store->UpdateFavorite("B", true));
  // An unknown serial is not an error.
  ASSERT_FALSE(store->UpdateFavorite("nobody", true));
  EXPECT_NE(ReadFile(file()).find("\"Favorite\": true"), std::string::npos);

  ASSERT_FALSE(store->RemoveCameraList({"10.0.0.1", "10.0.0.99"}));
  auto left = store->GetCameras();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].SerialNumber, "B");
  EXPECT_TRUE(left[0].Favorite);
  EXPECT_EQ(left[1].SerialNumber, "D");
  // One line per removed record, last record first.
  std::vector<std::string> removed;
  for (const auto& r : log_.Records())
    if (r["msg"] == "Remove Cam from settings") removed.push_back(r["ip"]);
  EXPECT_EQ(removed, (std::vector<std::string>{"10.0.0.1", "10.0.0.1"}));

  const int before = resolutions_;
  ASSERT_FALSE(store->RemoveCameraList({"10.9.9.9"}));
  EXPECT_EQ(resolutions_, before + 1) << "a removal that matches nothing still writes";
}

TEST_F(StoreTest, InterfaceSwitchKeepsPortRangeAndNetmask) {
  auto store = makeStore();
  store->LoadSettings("FW_NOT_SET");
  store->SetInterfaceConfig("10.0.0.1", 15060, true, std::vector<int64_t>{15055, 15155}, "255.0.0.0");
  // Switching an existing interface changes only its enabled flag, so port, range and netmask
  // stay.
  store->UpdateInterfaceFE("10.0.0.1", false);
  // An unknown address gets a new entry with port 0, no range and an empty netmask.
  store->UpdateInterfaceFE("10.0.0.2", true);
  const auto map = store->GetInterfaceConfigs();
  EXPECT_EQ(map.at("10.0.0.1"),
            (InterfaceConfig{"10.0.0.1", 15060, false, std::vector<int64_t>{15055, 15155}, "255.0.0.0"}));
  EXPECT_EQ(map.at("10.0.0.2"), (InterfaceConfig{"10.0.0.2", 0, true, std::nullopt, ""}));
  EXPECT_NE(ReadFile(file()).find("\"PortRange\": null"), std::string::npos) << "the switch saves at once";
}

TEST_F(StoreTest, ImportReplacesOnlyTheCameraList) {
  auto store = makeStore();
  store->LoadSettings("FW_NOT_SET");
  store->SetInterfaceConfig("10.0.0.1", 15060, true, std::nullopt, "255.0.0.0");
  store->AddCamera(cam("OLD", "10.0.0.9"));

  const std::string exported =
      R"({"Version":"1.1.0","Cameras":[)"
      R"({"ID":"U1","SerialNumber":"S1","FirmwareVersion":"f","IP":"1.1.1.1","Netmask":"m","Model":"M","DeviceType":"T",)"
      R"("Name":"N","Location":"L","Timestamp":5,"Favorite":true,"CustomCamera":true,"ConnectionState":"NOT_FOUND",)"
      R"("CameraStates":"x","InterfaceIP":"10.0.0.1"},)"
      R"({"ID":"U1","SerialNumber":"S1","FirmwareVersion":"f","IP":"1.1.1.1","Netmask":"m","Model":"M","DeviceType":"T",)"
      R"("Name":"N","Location":"L","Favorite":false,"CustomCamera":false,"ConnectionState":"RUNTIME","InterfaceIP":7}]})";
  // Import gives each record a fresh time stamp, and taking the time first lets the check below
  // accept any stamp from now on.
  const int64_t before = NowMillis();
  ASSERT_FALSE(store->Import(exported));
  const auto cams = store->GetCameras();
  ASSERT_EQ(cams.size(), 2u);  // duplicates stay, nothing is merged
  EXPECT_EQ(cams[0].ID, "U1");
  EXPECT_TRUE(cams[0].Favorite);
  EXPECT_TRUE(cams[0].CustomCamera);
  EXPECT_EQ(cams[0].ConnectionState, "NOT_FOUND");
  EXPECT_EQ(cams[0].InterfaceIP, "10.0.0.1");
  // Favorite, CustomCamera and ConnectionState come from the text, while CameraStates is dropped
  // and the stamp 5 is replaced.
  EXPECT_EQ(cams[0].CameraStates, "");
  EXPECT_GE(cams[0].Timestamp, before);
  EXPECT_EQ(cams[1].InterfaceIP, "");  // not a string: empty
  EXPECT_EQ(store->GetInterfaceConfigs().size(), 1u);

  // A full settings file brings its cameras only.
  ASSERT_FALSE(store->Import(Golden("full_settings.json")));
  EXPECT_EQ(store->GetCameras().size(), 2u);
  // The golden file's language de and its three interfaces are not taken, and its two cameras
  // replace the earlier two.
  EXPECT_EQ(store->Snapshot().Language, "en");
  EXPECT_EQ(store->GetInterfaceConfigs().size(), 1u);

  // No list, a null list, an empty list and a null document all empty the camera list.
  for (const char* empties : {"{}", R"({"Cameras":null})", R"({"Cameras":[]})", "null"}) {
    store->AddCamera(cam("A", "10.0.0.1"));
    ASSERT_FALSE(store->Import(empties)) << empties;
    EXPECT_TRUE(store->GetCameras().empty()) << empties;
  }
}

TEST_F(StoreTest, BadImportChangesNothing) {
  auto store = makeStore();
  store->LoadSettings("FW_NOT_SET");
  store->AddCamera(cam("KEEP", "10.0.0.1"));
  // Fields every camera in the cases carries, so each case fails on the single field it breaks.
  const std::string good =
      R"("ID":"U","SerialNumber":"S","FirmwareVersion":"f","IP":"1","Netmask":"m","Model":"M","DeviceType":"T","Name":"N","Location":"L")";
  struct Case {
    std::string text;
    std::string mentions;
  };
  // Each message must name the cause; cameras are numbered from 1, so the 5 in second place is
  // camera 2.
  const Case cases[] = {
      {"not json", "parse error"},
      {"[1,2]", "not a JSON object"},
      {R"({"Cameras":{}})", "\"Cameras\" is not a list"},
      {R"({"Cameras":[{)" + good + R"(,"Favorite":true,"CustomCamera":true,"ConnectionState":"R"},5]})",
       "camera 2 is not an object"},
      {R"({"Cameras":[{)" + good + R"(,"Favorite":"yes","CustomCamera":true,"ConnectionState":"R"}]})",
       "\"Favorite\" is not a boolean"},
      {R"({"Cameras":[{)" + good + R"(,"Favorite":true,"CustomCamera":true}]})", "\"ConnectionState\" is missing"},
  };
  for (const auto& c : cases) {
    const Error err = store->Import(c.text);
    // Any failure leaves KEEP as the only camera, so nothing of a partly read import applies.
    ASSERT_TRUE(err) << c.text;
    EXPECT_NE(err.Message().find(c.mentions), std::string::npos) << err.Message();
    ASSERT_EQ(store->GetCameras().size(), 1u) << c.text;
    EXPECT_EQ(store->GetCameras()[0].SerialNumber, "KEEP");
  }
}

// A write that waits for the file (another program writing it, or a slow
// disk) must not hold up the page's reads or discovery's merges meanwhile;
// the change is in the file once the write could go on.
TEST_F(StoreTest, AWriteWaitingForTheFileHoldsUpNoReader) {
  auto store = makeStore();
  store->LoadSettings("FW_NOT_SET");
  store->AddCamera(cam("A", "10.0.0.1"));
  // The test holds the lock file beside the settings file, so the save started below cannot finish
  // until it is released.
  auto otherProgram = platform::LockFile(platform::PathWithSuffix(file(), ".lock"));
  ASSERT_FALSE(otherProgram.err);
  auto saved = std::async(std::launch::async, [&] { return store->ChangeFirewallHintState(false); });
  auto read = std::async(std::launch::async, [&] {
    while (store->Snapshot().ShowFirewallHint) std::this_thread::sleep_for(1ms);  // the change is made, its write begun
    store->AddCamera(cam("B", "10.0.0.2"));
    return store->GetCameras().size();
  });
  // The reader gets up to 20s, and it must add B and read the list while the save is still blocked
  // on the lock.
  const bool readerGoesOn = read.wait_for(20s) == std::future_status::ready;
  const bool writeWaits = saved.wait_for(0s) != std::future_status::ready;
  otherProgram.value.reset();  // (also before a failure: the futures wait for their tasks)
  EXPECT_TRUE(readerGoesOn) << "the reader waited for the file";
  EXPECT_TRUE(writeWaits) << "the write did not wait for the file";
  EXPECT_EQ(read.get(), 2u);
  // Once the lock is released, the save completes without error and the file shows the hint
  // switched off.
  EXPECT_FALSE(saved.get());
  Settings onDisk;
  ASSERT_FALSE(readSettingsText(ReadFile(file()), onDisk));
  EXPECT_FALSE(onDisk.ShowFirewallHint);
}

// Many endpoints merge at once while the page reads and the user removes;
// the tsan build checks the locking, this checks the outcome.
TEST_F(StoreTest, ConcurrentMergesKeepOneRecordPerCamera) {
  // A 1ms delay lets the writer save while the threads still merge, with reads and favourite
  // updates interleaved.
  auto store = makeStore(1ms);
  store->LoadSettings("FW_NOT_SET");
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        // Each thread sights serials S0 to S39 at its own addresses, so every serial arrives from
        // eight threads at many addresses.
        store->AddCamera(cam("S" + std::to_string(i % 40), "10.0." + std::to_string(t) + "." + std::to_string(i)));
        if (i % 50 == 0) (void)store->GetCameras();
        if (i % 100 == 0) (void)store->UpdateFavorite("S1", true);
      }
    });
  }
  for (auto& th : threads) th.join();
  store->Flush();
  auto cams = store->GetCameras();
  // Concurrent merges of one serial must never leave two records, so exactly one per serial
  // remains.
  ASSERT_EQ(cams.size(), 40u);
  std::set<std::string> serials;
  for (const auto& c : cams) serials.insert(c.SerialNumber);
  EXPECT_EQ(serials.size(), 40u);
  Settings onDisk;
  ASSERT_FALSE(readSettingsText(ReadFile(file()), onDisk));
  // After Flush the file must equal memory, record for record.
  EXPECT_EQ(onDisk.Cameras, cams);
}

// The window program and the command line: two stores over one file, each
// acting on what it read a while ago. Every change either made is in the file
// afterwards, and in both stores once each has written.
TEST_F(StoreTest, TwoProgramsOnOneFileKeepEachOthersChanges) {
  auto window = makeStore();
  window->LoadSettings("FW_NOT_SET");
  window->AddCamera(cam("X", "10.0.0.2"));
  window->AddCamera(cam("Y", "10.0.0.3"));
  window->Flush();

  auto cli = makeStore();
  cli->LoadSettings("FW_NOT_SET");
  ASSERT_FALSE(cli->Import(
      R"({"Cameras":[)"
      R"({"ID":"UX","SerialNumber":"X","FirmwareVersion":"f","IP":"10.0.0.2","Netmask":"m","Model":"M","DeviceType":"T",)"
      R"("Name":"imported","Location":"L","Favorite":false,"CustomCamera":false,"ConnectionState":"RUNTIME"},)"
      R"({"ID":"UZ","SerialNumber":"Z","FirmwareVersion":"f","IP":"10.0.0.4","Netmask":"m","Model":"M","DeviceType":"T",)"
      R"("Name":"imported","Location":"L","Favorite":false,"CustomCamera":true,"ConnectionState":"NOT_FOUND"}]})"));

  // The window has not seen the import: its favourite, language and sighting
  // land on the imported list.
  ASSERT_FALSE(window->UpdateFavorite("X", true));
  ASSERT_FALSE(window->SetLanguage("en"));
  window->AddCamera(cam("W", "10.0.0.5"));
  window->Flush();
  // Nor has the command line seen those.
  ASSERT_FALSE(cli->UpdateFavorite("Z", true));

  Settings onDisk;
  ASSERT_FALSE(readSettingsText(ReadFile(file()), onDisk));
  EXPECT_EQ(onDisk.Language, "en");
  std::vector<std::tuple<std::string, std::string, bool>> cameras;
  for (const auto& c : onDisk.Cameras) cameras.emplace_back(c.SerialNumber, c.Name, c.Favorite);
  EXPECT_EQ(cameras, (std::vector<std::tuple<std::string, std::string, bool>>{
                         {"X", "imported", true}, {"Z", "imported", true}, {"W", "", false}}))
      << "the import replaced X and Y; the favourites of both programs and the window's sighting stay";
  // The command line's store took the merged list when it wrote.
  EXPECT_EQ(cli->Snapshot().Cameras, onDisk.Cameras);
  // The window store catches up only when it writes again, and Save merges the file into its
  // memory.
  ASSERT_FALSE(window->Save());
  EXPECT_EQ(window->Snapshot().Cameras, onDisk.Cameras);
  EXPECT_TRUE(log_.Contains("  -> settings merged with another program's changes"));
}

// The lock: two stores that write at the same moments take turns, so no
// read-merge-write starts from a file the other is about to replace.
TEST_F(StoreTest, ConcurrentWritersOfOneFileLoseNoFavourite) {
  auto first = makeStore();
  first->LoadSettings("FW_NOT_SET");
  for (int i = 0; i < 40; ++i) first->AddCamera(cam("S" + std::to_string(i), "10.0.1." + std::to_string(i)));
  first->Flush();
  auto second = makeStore();
  second->LoadSettings("FW_NOT_SET");
  // The two stores update disjoint halves at the same time; without taking turns, one store's
  // write could replace the file with a list lacking the other's favourites.
  std::thread a([&] {
    for (int i = 0; i < 40; i += 2) ASSERT_FALSE(first->UpdateFavorite("S" + std::to_string(i), true));
  });
  std::thread b([&] {
    for (int i = 1; i < 40; i += 2) ASSERT_FALSE(second->UpdateFavorite("S" + std::to_string(i), true));
  });
  a.join();
  b.join();
  Settings onDisk;
  ASSERT_FALSE(readSettingsText(ReadFile(file()), onDisk));
  ASSERT_EQ(onDisk.Cameras.size(), 40u);
  for (const auto& c : onDisk.Cameras) EXPECT_TRUE(c.Favorite) << c.SerialNumber;
}

// A flush that meets the writer in the middle of a save must not return
// before that save is on disk: afterwards the file equals memory, whoever
// wrote last.
TEST_F(StoreTest, FileEqualsMemoryAfterEveryFlush) {
  // Save delay 0 keeps the background writer busy, so Flush often meets it in the middle of a
  // save.
  auto store = makeStore(0ms);
  store->LoadSettings("FW_NOT_SET");
  for (int round = 0; round < 200; ++round) {
    store->AddCamera(cam("S" + std::to_string(round % 7), "10.1.0." + std::to_string(round % 250)));
    store->Flush();
    Settings onDisk;
    ASSERT_FALSE(readSettingsText(ReadFile(file()), onDisk));
    ASSERT_EQ(onDisk.Cameras, store->GetCameras()) << "round " << round;
  }
}

#ifndef _WIN32  // fork() is POSIX
// A writer killed at any moment leaves either the old or the new file, never
// a part of one.
TEST_F(StoreTest, KilledWriterNeverLeavesATruncatedFile) {
  {
    // A first store creates the folder and a defaults file, so even the first kill leaves a file
    // to read.
    auto store = makeStore();
    store->LoadSettings("FW_NOT_SET");
  }
  std::mt19937 rng(7);
  for (int round = 0; round < 15; ++round) {
    // The child writes in an endless loop until killed, and each round kills it after a random 5
    // to 44 ms.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The folder exists from the block above, so this resolver only returns the path, and the 1h
      // delay leaves writing to the explicit Save calls.
      Store store([this]() -> Result<fs::path> { return {file(), {}}; }, 1h);
      for (int i = 0;; ++i) {
        for (int k = 0; k < 200; ++k) store.AddCamera(cam("S" + std::to_string(k), "10.1." + std::to_string(i % 250) + "." + std::to_string(k)));
        (void)store.Save();
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + rng() % 40));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    Settings onDisk;
    // Whatever moment the kill hit, the file must parse as settings, old or new.
    EXPECT_FALSE(readSettingsText(ReadFile(file()), onDisk)) << "round " << round;
  }
}
#endif

}  // namespace
}  // namespace velvo::settings
