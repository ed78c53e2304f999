// The settings store: everything the program remembers between runs (window,
// view, language, switches, firewall decision, search interval, the camera list
// and the per-interface configuration), mirrored in the settings file
// "VelvoVavi/DeviceManagerSettings.json" of the per-user data folder.
//
// Thread safety: every operation may be called from any thread. One lock
// (storeMutex_) guards every field; it is not re-entrant, so operations that
// change and save release it before they save. The file itself is written
// outside it (one write at a time: saveMutex_), so a slow disk holds up no
// reader. Lists and maps are handed out
// as copies.
//
// Saving: operations whose save error the user sees save at once and return
// it. Camera sightings, window moves and the interface-table rebuild happen
// far more often; they only mark the store dirty, and the store's
// PendingSaveWriter writes the file once within saveDelay of the first unsaved
// change, however many changes came in between. A sighting that only moves a
// camera's time stamp (the same answer as last time) waits up to stampDelay
// (a minute): a killed program loses at most that much of its time stamps,
// while a camera seen for the first time or with a changed field is written
// within saveDelay as before. Flush() writes pending changes now; the program
// calls it before it ends.
//
// Sharing the file: the window program and the command line may run at once,
// each with a store of its own over the one file. A store keeps the changes
// made since it last read or wrote the file (its journal). Every write takes
// an advisory lock on "DeviceManagerSettings.json.lock" beside the file, reads
// the file, and when another process has written it since, replays the
// journal over what that process wrote before writing; so neither loses the
// other's changes, and this store then holds both.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "backend/errors/errors.h"
#include "backend/settings/cameraIndex.h"
#include "backend/settings/cameraText.h"
#include "backend/structs/structs.h"

namespace velvo::settings {

inline constexpr std::string_view kSettingsRelativePath = "VelvoVavi/DeviceManagerSettings.json";
inline constexpr const char* kSettingsVersion = "1.1.0";

struct Settings {
  std::string Version;
  WindowSettings Window;
  std::string View;
  std::string Language;
  bool ShowFirewallHint = false;
  bool DebugLogEnabled = false;
  std::string FirewallFlag;
  int64_t SearchInterval = 0;
  std::vector<CameraModel> Cameras;
  std::map<std::string, InterfaceConfig> Interfaces;  // ordered by the keys' bytes, as the file lists them
  // Ranges searched over HTTP on the user's request. The file holds the key
  // "ScanRanges" only when there are some, so a file without ranges reads and
  // writes as it always has.
  std::vector<ScanRange> ScanRanges;

  bool operator==(const Settings&) const = default;
};

Settings DefaultSettings();

// The file layout: two-space indent, fields in order, <, > and & escaped.
// `texts` keeps the camera records' texts from one write to the next.
std::string EncodeSettingsFile(const Settings& settings, CameraTexts* texts = nullptr);

// Reads a settings file's text over `into`: keys match field names exactly or,
// failing that, ignoring case; unknown keys are ignored; absent keys keep the
// value in `into`. Text that is not one JSON object (or null), or a value of
// the wrong type, is an error and leaves `into` unchanged.
Error readSettingsText(std::string_view text, Settings& into);

// The load-time fix-ups: version, search interval, window size, and the
// firewall flag from the state the rule check reports; kFirewallNotChecked
// (from the command line, which checks no firewall) leaves the flag as stored.
inline constexpr const char* kFirewallNotChecked = "FW_NOT_CHECKED";
void applyDefaults(Settings& settings, std::string_view firewallState);

// Writes the store after a change, once per burst of changes.
class PendingSaveWriter {
 public:
  // `delay`: for MarkDirty; `staleDelay`: for MarkStale.
  PendingSaveWriter(std::function<void()> save, std::chrono::milliseconds delay,
                    std::chrono::milliseconds staleDelay);
  ~PendingSaveWriter();  // writes what is pending, then stops
  PendingSaveWriter(const PendingSaveWriter&) = delete;
  PendingSaveWriter& operator=(const PendingSaveWriter&) = delete;

  void MarkDirty();      // a save is due within the delay
  void MarkStale();      // a save is due within the stale delay, or sooner if one is due already
  void ClearPending();   // the store was just written in full
  // Waits for a save under way, then writes now when a save is pending; so
  // when Flush returns, the file holds every change made before the call.
  void Flush();
  bool Pending();

 private:
  void run();
  void mark(std::chrono::milliseconds delay);
  // Writes the pending change once, with the lock let go meanwhile and the
  // save marked as under way.
  void saveNow(std::unique_lock<std::mutex>& lock);

  const std::function<void()> save_;
  const std::chrono::milliseconds delay_;
  const std::chrono::milliseconds staleDelay_;
  std::mutex mutex_;  // guards the fields below
  std::condition_variable wake_;
  bool dirty_ = false;
  bool saving_ = false;  // save_ runs (on the writer's thread or in a Flush)
  bool stopping_ = false;
  std::chrono::steady_clock::time_point deadline_;  // when the pending save is due
  std::thread thread_;
};

class Store {
 public:
  using PathResolver = std::function<Result<std::filesystem::path>()>;

  // The default resolver looks the file up in the per-user data folder.
  explicit Store(PathResolver resolver = {}, std::chrono::milliseconds saveDelay = std::chrono::milliseconds(500),
                 std::chrono::milliseconds stampDelay = std::chrono::minutes(1));
  ~Store();

  void SetDefaultSettings();
  void LoadSettings(std::string_view firewallState);
  Error Save();
  void Flush() { writer_.Flush(); }
  // The end of the process: what is pending is written, and nothing is
  // written after that (a late change stays in memory and Save refuses it).
  void Close();

  int64_t GetSearchInterval();
  bool GetDebugLogEnabled();
  std::string GetFirewallFlag();
  void SetFirewallFlag(std::string_view state);
  std::string GetSettings();
  Error ChangeFirewallHintState(bool value);
  Error EnableDebugLog(bool value);
  WindowSettings GetWindow();
  void SetWindow(const WindowSettings& window);
  Error SetLanguage(std::string_view language);
  Error AddViewSettings(std::string_view view);
  std::vector<CameraModel> GetCameras();
  // The cameras `keep` selects, in list order, as one compact JSON list (the
  // camera event's text), without copying the list.
  std::string EncodeCameras(const std::function<bool(const CameraModel&)>& keep);

  // The camera list
  void AddCamera(const CameraModel& camera);
  Error UpdateFavorite(std::string_view serialNumber, bool value);
  Error RemoveCameraList(const std::vector<std::string>& addresses);

  // The interface table
  std::map<std::string, InterfaceConfig> GetInterfaceConfigs();
  void UpdateInterfaceConfig(std::string_view ip, int64_t port, bool enabled, PortRangeList portRange,
                             std::string_view netmask);
  void SetInterfaceConfig(std::string_view ip, int64_t port, bool enabled, PortRangeList portRange,
                          std::string_view netmask);
  void UpdateInterfaceFE(std::string_view ip, bool enabled);
  void DeleteInterfaceConfigs();

  // The scan ranges. ChangeScanRanges runs `change` on the list under the lock;
  // when it answers an error nothing changes, else the list is stored and
  // saved (a save error is returned).
  std::vector<ScanRange> GetScanRanges();
  Error ChangeScanRanges(const std::function<Error(std::vector<ScanRange>&)>& change);

  // Replaces the camera list with the "Cameras" of a settings or export text.
  Error Import(std::string_view text);

  // A copy of the whole store.
  Settings Snapshot();

 private:
  using Change = std::function<void(Settings&, CameraIndex&)>;
  // Applies `change` to the settings and keeps it in the journal.
  void apply(Change change);  // storeMutex_ held
  void resetAndSave();
  // The sighting matches only records of its serial number that hold all it
  // says but the time stamp: their time stamps move, and nothing else.
  bool touchLocked(const CameraModel& sighting);  // storeMutex_ held
  void clearJournalLocked();                      // storeMutex_ held
  Error saveNow();  // saveMutex_ held, storeMutex_ not
  // Replays the journal over the file's text when another process wrote it.
  void mergeWithFileLocked(const std::filesystem::path& path);  // storeMutex_ held

  const PathResolver resolver_;
  std::mutex saveMutex_;   // one write of the file at a time; taken before storeMutex_
  std::mutex storeMutex_;  // guards the fields below
  Settings settings_;
  CameraIndex index_;  // into settings_.Cameras, for the merge
  std::vector<Change> journal_;         // since the file was last read or written
  uint64_t journalEpoch_ = 0;           // counts the journal's clearings
  // Time stamps moved since then, by serial number: one entry per camera
  // however often it answered, replayed after the journal.
  std::unordered_map<std::string, int64_t> stamps_;
  CameraTexts fileTexts_{{.indent = 2, .escapeHtml = true}, 2};
  CameraTexts feedTexts_{{.indent = 0, .escapeHtml = true}, 1};
  size_t feedSize_ = 0;  // of the last feed text: the next one's room
  std::optional<std::string> synced_;   // the file's text then; none before the first load
  bool closed_ = false;
  PendingSaveWriter writer_;  // declared last, so it is destroyed (and flushes) while the rest is intact
};

// The store of this process.
Store& Global();

}  // namespace velvo::settings
