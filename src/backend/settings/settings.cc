#include "backend/settings/settings.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <tuple>

#include "base/logging.h"
#include "platform/dataDir.h"
#include "platform/pathText.h"

namespace velvo::settings {

namespace fs = std::filesystem;
namespace log = velvo::logging;

// --- PendingSaveWriter ---------------------------------------------------

PendingSaveWriter::PendingSaveWriter(std::function<void()> save, std::chrono::milliseconds delay,
                                     std::chrono::milliseconds staleDelay)
    : save_(std::move(save)), delay_(delay), staleDelay_(staleDelay), thread_([this] { run(); }) {}

PendingSaveWriter::~PendingSaveWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
  Flush();
}

void PendingSaveWriter::MarkDirty() { mark(delay_); }

void PendingSaveWriter::MarkStale() { mark(staleDelay_); }

void PendingSaveWriter::mark(std::chrono::milliseconds delay) {
  {
    std::lock_guard lock(mutex_);
    const auto due = std::chrono::steady_clock::now() + delay;
    if (dirty_ && deadline_ <= due) return;
    dirty_ = true;
    deadline_ = due;
  }
  wake_.notify_all();
}

void PendingSaveWriter::ClearPending() {
  std::lock_guard lock(mutex_);
  dirty_ = false;
}

void PendingSaveWriter::Flush() {
  std::unique_lock lock(mutex_);
  // A save that the writer began may hold an older state than the caller
  // expects to find on disk only until it ends; wait for it, then decide.
  wake_.wait(lock, [this] { return !saving_; });
  if (dirty_) saveNow(lock);
}

void PendingSaveWriter::saveNow(std::unique_lock<std::mutex>& lock) {
  dirty_ = false;
  saving_ = true;
  lock.unlock();
  save_();
  lock.lock();
  saving_ = false;
  wake_.notify_all();
}

bool PendingSaveWriter::Pending() {
  std::lock_guard lock(mutex_);
  return dirty_;
}

void PendingSaveWriter::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // A Flush that is writing carries the change or leaves it marked again.
    wake_.wait(lock, [this] { return stopping_ || (dirty_ && !saving_); });
    if (stopping_) break;
    // Let the burst gather, then write once; a change due sooner moves the
    // deadline.
    const auto due = deadline_;
    if (wake_.wait_until(lock, due, [&] { return stopping_ || !dirty_ || saving_ || deadline_ != due; })) continue;
    saveNow(lock);
  }
}

// --- Store -----------------------------------------------------------------

Store::Store(PathResolver resolver, std::chrono::milliseconds saveDelay, std::chrono::milliseconds stampDelay)
    : resolver_(resolver ? std::move(resolver)
                         : PathResolver([] { return platform::ResolveDataFile(kSettingsRelativePath); })),
      writer_([this] { (void)Save(); }, saveDelay, stampDelay) {}

Store::~Store() = default;

Store& Global() {
  static Store store;
  return store;
}

namespace {

// A journal longer than this (a file that cannot be written for hours while
// cameras keep answering) is dropped; the next write then takes this
// process's state as it stands.
constexpr size_t kJournalLimit = 100000;

Result<std::string> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {{}, Error("open " + platform::Utf8FromPath(path))};
  try {
    std::string content(std::istreambuf_iterator<char>(in), {});
    if (!in.bad()) return {std::move(content), {}};
  } catch (const std::exception&) {
    // the library reports some read errors (a folder in the file's place) by throwing
  }
  return {{}, Error("read " + platform::Utf8FromPath(path))};
}

// A sighting merged into the list: every record that matches is refreshed,
// in list order; a new camera is appended.
void mergeSighting(Settings& settings, CameraIndex& index, const CameraModel& camera) {
  auto& cameras = settings.Cameras;
  const std::vector<size_t> matches = index.Matches(cameras, camera);
  for (size_t p : matches) {
    CameraModel& stored = cameras[p];
    CameraModel merged = camera;
    if (stored.SerialNumber == camera.SerialNumber) {
      // The same camera: everything from the new sighting but the user's marks.
      merged.Favorite = stored.Favorite;
      merged.CustomCamera = stored.CustomCamera;
    } else {
      // The placeholder of a hand-added camera that had not answered yet.
      merged.Favorite = true;
      merged.CustomCamera = true;
    }
    index.Update(p, &stored, merged);
    stored = std::move(merged);
  }
  if (matches.empty()) {
    cameras.push_back(camera);
    index.Update(cameras.size() - 1, nullptr, camera);
  }
}

}  // namespace

void Store::apply(Change change) {
  change(settings_, index_);
  if (journal_.size() >= kJournalLimit) {
    clearJournalLocked();
    synced_.reset();
  }
  journal_.push_back(std::move(change));
}

void Store::clearJournalLocked() {
  journal_.clear();
  stamps_.clear();
  ++journalEpoch_;
}

void Store::SetDefaultSettings() {
  log::Info("SetDefaultSettings");
  std::lock_guard lock(storeMutex_);
  apply([](Settings& s, CameraIndex& index) {
    s = DefaultSettings();
    index.Invalidate();
  });
}

void Store::resetAndSave() {
  SetDefaultSettings();
  (void)Save();  // Save logs its own failure
}

// Each check below that fails resets the settings and writes them, and the
// load carries on to the next check rather than returning: a missing file is
// then created, an unreadable one replaced, an invalid one kept aside and
// replaced. Up to four resets in one load are intended; every step ends with
// a settings file the program can use, and returning early would skip the
// steps that make it so.
void Store::LoadSettings(std::string_view firewallState) {
  log::Info(" Settings -> Load settings");
  auto resolved = resolver_();
  const fs::path path = resolved.err ? fs::path() : resolved.value;
  if (resolved.err) {
    log::Error("  -> settings path can not be created!");
    resetAndSave();
  }
  std::error_code ec;
  if (path.empty() || !fs::exists(path, ec)) {
    log::Error("  -> settings file does not exist!");
    resetAndSave();
  }
  std::string content;
  bool readable = false;
  if (!path.empty()) {
    auto read = readFile(path);
    content = std::move(read.value);
    readable = !read.err;
  }
  if (!readable) {
    log::Error("  -> settings file can not be read!");
    resetAndSave();
  }
  Error invalid;
  {
    std::lock_guard lock(storeMutex_);
    invalid = readable ? readSettingsText(content, settings_) : Error("settings file can not be read");
    index_.Invalidate();
    if (!invalid) {
      // What this store holds is the file now.
      synced_ = content;
      clearJournalLocked();
    }
  }
  if (invalid) {
    log::Error("  -> settings file has invalid format!", "error", invalid);
    if (readable) {
      // Keep what the user had, so a hand edit gone wrong costs no cameras.
      const fs::path kept = platform::PathWithSuffix(path, ".invalid");
      if (Error err = platform::WriteFileAtomically(kept, content)) {
        log::Error("  -> invalid settings file could not be kept", "path", platform::Utf8FromPath(kept), "error", err);
      } else {
        log::Error("  -> invalid settings file kept", "path", platform::Utf8FromPath(kept));
      }
    }
    resetAndSave();
  }
  std::lock_guard lock(storeMutex_);
  apply([state = std::string(firewallState)](Settings& s, CameraIndex&) { applyDefaults(s, state); });
}

Error Store::Save() {
  std::lock_guard saving(saveMutex_);
  {
    std::lock_guard lock(storeMutex_);
    if (closed_) {
      log::Warn("  -> settings not written: the program is ending");
      return errors::ST04NotWritten;
    }
  }
  return saveNow();
}

void Store::Close() {
  writer_.Flush();
  std::lock_guard saving(saveMutex_);
  bool pending = false;
  {
    std::lock_guard lock(storeMutex_);
    if (closed_) return;
    pending = writer_.Pending();  // a change that came in during the flush
  }
  if (pending) (void)saveNow();
  std::lock_guard lock(storeMutex_);
  closed_ = true;
}

// The file is written without the store's lock: a write (with its flush to
// the disk, which may take a while) holds up neither the page's calls nor
// discovery. What changes meanwhile is pending again and goes with the next
// write; the journal keeps it for a merge until then.
Error Store::saveNow() {
  auto path = resolver_();
  if (path.err) {
    log::ErrorWithDetail("  -> settings path can not be created!", path.err);
    return errors::ST02PathNotCreated;
  }
  // Another process's read-merge-write waits for this one, and this one for it.
  auto fileLock = platform::LockFile(platform::PathWithSuffix(path.value, ".lock"));
  if (fileLock.err) log::Warn("  -> settings file could not be locked", "error", fileLock.err);
  std::string text;
  size_t journalWritten = 0;
  uint64_t journalEpoch = 0;
  std::unordered_map<std::string, int64_t> stampsWritten;
  {
    std::lock_guard lock(storeMutex_);
    writer_.ClearPending();  // this write carries every change made so far
    mergeWithFileLocked(path.value);
    try {
      text = EncodeSettingsFile(settings_, &fileTexts_);
    } catch (const std::exception& e) {
      log::ErrorWithDetail("  -> settings path can not be marshaled!", Error(e.what()));
      return errors::ST03NotMarshaled;
    }
    journalWritten = journal_.size();
    journalEpoch = journalEpoch_;
    stampsWritten = stamps_;
  }
  if (Error err = platform::WriteFileAtomically(path.value, text)) {
    log::ErrorWithDetail("  -> settings can not be written!", err);
    return errors::ST04NotWritten;
  }
  std::lock_guard lock(storeMutex_);
  // The journal overflowed meanwhile: the file is this store's alone again
  // (the next write replaces it whole), as after any overflow.
  if (journalEpoch != journalEpoch_) return {};
  synced_ = std::move(text);
  journal_.erase(journal_.begin(), journal_.begin() + static_cast<std::ptrdiff_t>(journalWritten));
  for (const auto& [serial, stamp] : stampsWritten) {
    auto moved = stamps_.find(serial);
    if (moved != stamps_.end() && moved->second <= stamp) stamps_.erase(moved);
  }
  return {};
}

void Store::mergeWithFileLocked(const fs::path& path) {
  if (!synced_) return;  // nothing read yet: this store's state is all there is
  auto onDisk = readFile(path);
  if (onDisk.err || onDisk.value == *synced_) return;  // a missing file is simply written
  Settings merged = settings_;
  if (Error err = readSettingsText(onDisk.value, merged)) {
    log::Warn("  -> settings file changed by another program is unreadable; overwritten", "error", err);
    return;
  }
  index_.Invalidate();
  for (const Change& change : journal_) change(merged, index_);
  if (!stamps_.empty()) {
    for (CameraModel& camera : merged.Cameras) {
      auto stamp = stamps_.find(camera.SerialNumber);
      if (stamp != stamps_.end() && stamp->second > camera.Timestamp) camera.Timestamp = stamp->second;
    }
  }
  settings_ = std::move(merged);
  log::Info("  -> settings merged with another program's changes", "changes", journal_.size());
}

int64_t Store::GetSearchInterval() {
  std::lock_guard lock(storeMutex_);
  return settings_.SearchInterval;
}

bool Store::GetDebugLogEnabled() {
  std::lock_guard lock(storeMutex_);
  return settings_.DebugLogEnabled;
}

std::string Store::GetFirewallFlag() {
  std::lock_guard lock(storeMutex_);
  return settings_.FirewallFlag;
}

void Store::SetFirewallFlag(std::string_view state) {
  log::Info(" Settings -> Set firewall flag", "state", state);
  // The reload reads the file, so changes still waiting for the writer go
  // there first.
  writer_.Flush();
  LoadSettings(state);
  {
    std::lock_guard lock(storeMutex_);
    apply([state = std::string(state)](Settings& s, CameraIndex&) { s.FirewallFlag = state; });
  }
  (void)Save();
}

std::string Store::GetSettings() {
  log::Info(" Settings -> GetSettings");
  std::lock_guard lock(storeMutex_);
  try {
    return EncodeSettingsFile(settings_, &fileTexts_);
  } catch (const std::exception&) {
    return {};
  }
}

Error Store::ChangeFirewallHintState(bool value) {
  log::Info(" Settings -> ChangeFirewallHintState", "value", value);
  {
    std::lock_guard lock(storeMutex_);
    apply([value](Settings& s, CameraIndex&) { s.ShowFirewallHint = value; });
  }
  return Save();
}

Error Store::EnableDebugLog(bool value) {
  log::Info(" Settings -> EnableDebugLog", "value", value);
  {
    std::lock_guard lock(storeMutex_);
    apply([value](Settings& s, CameraIndex&) { s.DebugLogEnabled = value; });
  }
  return Save();
}

WindowSettings Store::GetWindow() {
  log::Info(" Settings -> GetWindow");
  std::lock_guard lock(storeMutex_);
  return settings_.Window;
}

void Store::SetWindow(const WindowSettings& window) {
  log::Debug(" Settings -> SetWindow", "window", window);
  {
    std::lock_guard lock(storeMutex_);
    apply([window](Settings& s, CameraIndex&) { s.Window = window; });
  }
  writer_.MarkDirty();
}

Error Store::SetLanguage(std::string_view language) {
  log::Info(" Settings -> SetLanguage");
  {
    std::lock_guard lock(storeMutex_);
    apply([language = std::string(language)](Settings& s, CameraIndex&) { s.Language = language; });
  }
  return Save();
}

Error Store::AddViewSettings(std::string_view view) {
  log::Error("Settings -> AddViewSettings", "viewSettings", view);
  {
    std::lock_guard lock(storeMutex_);
    apply([view = std::string(view)](Settings& s, CameraIndex&) { s.View = view; });
  }
  return Save();
}

std::vector<CameraModel> Store::GetCameras() {
  std::lock_guard lock(storeMutex_);
  return settings_.Cameras;
}

std::vector<ScanRange> Store::GetScanRanges() {
  std::lock_guard lock(storeMutex_);
  return settings_.ScanRanges;
}

Error Store::ChangeScanRanges(const std::function<Error(std::vector<ScanRange>&)>& change) {
  log::Info(" Settings -> ChangeScanRanges");
  {
    std::lock_guard lock(storeMutex_);
    std::vector<ScanRange> ranges = settings_.ScanRanges;
    if (Error err = change(ranges)) return err;
    apply([ranges = std::move(ranges)](Settings& s, CameraIndex&) { s.ScanRanges = ranges; });
  }
  return Save();
}

std::string Store::EncodeCameras(const std::function<bool(const CameraModel&)>& keep) {
  std::lock_guard lock(storeMutex_);
  std::string out;
  // Room for the last size and some: the list is built without moving.
  out.reserve(feedSize_ + feedSize_ / 8 + 64);
  out += '[';
  for (const CameraModel& camera : settings_.Cameras) {
    if (!keep(camera)) continue;
    if (out.size() > 1) out += ',';
    feedTexts_.Append(out, camera);
  }
  feedTexts_.Sweep();
  out += ']';
  feedSize_ = out.size();
  return out;
}

Settings Store::Snapshot() {
  std::lock_guard lock(storeMutex_);
  return settings_;
}

// --- The camera list -----------------------------------------------------------

void Store::AddCamera(const CameraModel& camera) {
  log::Debug(" Settings -> AddCamera", "camera", camera.SerialNumber, "ip", camera.IP);
  bool touched = false;
  {
    std::lock_guard lock(storeMutex_);
    touched = touchLocked(camera);
    if (!touched) apply([camera](Settings& s, CameraIndex& index) { mergeSighting(s, index, camera); });
  }
  if (touched) {
    writer_.MarkStale();
  } else {
    writer_.MarkDirty();
  }
}

bool Store::touchLocked(const CameraModel& sighting) {
  const std::vector<size_t> matches = index_.Matches(settings_.Cameras, sighting);
  if (matches.empty()) return false;
  for (size_t p : matches) {
    const CameraModel& c = settings_.Cameras[p];
    // What a sighting carries; the user's marks stay with the record.
    if (std::tie(c.ID, c.SerialNumber, c.FirmwareVersion, c.IP, c.Netmask, c.Model, c.DeviceType, c.Name,
                 c.Location, c.ConnectionState, c.CameraStates, c.InterfaceIP) !=
        std::tie(sighting.ID, sighting.SerialNumber, sighting.FirmwareVersion, sighting.IP, sighting.Netmask,
                 sighting.Model, sighting.DeviceType, sighting.Name, sighting.Location, sighting.ConnectionState,
                 sighting.CameraStates, sighting.InterfaceIP))
      return false;
  }
  for (size_t p : matches) settings_.Cameras[p].Timestamp = sighting.Timestamp;
  int64_t& stamp = stamps_[sighting.SerialNumber];
  stamp = std::max(stamp, sighting.Timestamp);
  return true;
}

Error Store::UpdateFavorite(std::string_view serialNumber, bool value) {
  log::Info(" Settings -> UpdateFavorite");
  {
    std::lock_guard lock(storeMutex_);
    apply([serial = std::string(serialNumber), value](Settings& s, CameraIndex&) {
      for (CameraModel& camera : s.Cameras) {
        if (camera.SerialNumber == serial) camera.Favorite = value;
      }
    });
  }
  return Save();
}

Error Store::RemoveCameraList(const std::vector<std::string>& addresses) {
  log::Error("Settings -> RemoveCameraList", "ipAddresses", addresses);
  {
    std::lock_guard lock(storeMutex_);
    apply([remove = std::set<std::string, std::less<>>(addresses.begin(), addresses.end())](Settings& s,
                                                                                         CameraIndex& index) {
      auto& cameras = s.Cameras;
      for (size_t i = cameras.size(); i-- > 0;) {
        if (remove.contains(cameras[i].IP)) {
          log::Error("Remove Cam from settings", "ip", cameras[i].IP);
          cameras.erase(cameras.begin() + static_cast<std::ptrdiff_t>(i));
        }
      }
      index.Invalidate();
    });
  }
  return Save();
}

// --- The interface table ---------------------------------------------------------

std::map<std::string, InterfaceConfig> Store::GetInterfaceConfigs() {
  log::Info(" Settings -> GetInterfaceConfigs");
  std::lock_guard lock(storeMutex_);
  return settings_.Interfaces;
}

void Store::UpdateInterfaceConfig(std::string_view ip, int64_t port, bool enabled, PortRangeList portRange,
                                  std::string_view netmask) {
  log::Info(" Settings -> UpdateInterfaceConfig");
  {
    std::lock_guard lock(storeMutex_);
    apply([config = CreateInterfaceConfig(std::string(ip), port, enabled, std::move(portRange),
                                          std::string(netmask))](Settings& s, CameraIndex&) {
      s.Interfaces[config.IP] = config;
    });
  }
  (void)Save();
}

void Store::SetInterfaceConfig(std::string_view ip, int64_t port, bool enabled, PortRangeList portRange,
                               std::string_view netmask) {
  log::Info(" Settings -> UpdateInterfaceConfig");
  {
    std::lock_guard lock(storeMutex_);
    apply([config = CreateInterfaceConfig(std::string(ip), port, enabled, std::move(portRange),
                                          std::string(netmask))](Settings& s, CameraIndex&) {
      s.Interfaces[config.IP] = config;
    });
  }
  writer_.MarkDirty();
}

void Store::UpdateInterfaceFE(std::string_view ip, bool enabled) {
  InterfaceConfig entry;
  {
    std::lock_guard lock(storeMutex_);
    if (auto it = settings_.Interfaces.find(std::string(ip)); it != settings_.Interfaces.end()) entry = it->second;
  }
  UpdateInterfaceConfig(ip, entry.Port, enabled, entry.PortRange, entry.Netmask);
}

void Store::DeleteInterfaceConfigs() {
  log::Error(" Settings -> DeleteInterfaceConfigs");
  {
    std::lock_guard lock(storeMutex_);
    apply([](Settings& s, CameraIndex&) { s.Interfaces.clear(); });
  }
  writer_.MarkDirty();
}

}  // namespace velvo::settings
