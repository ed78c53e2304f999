/*
 * Keeps one append-only log file below a byte limit by renaming it to a timestamped backup and
 * starting a fresh file, then gzips and prunes the backups on a worker thread. Write opens the
 * file lazily, rotates before a write that would pass maxBytes, and counts bytes in size_. Opening
 * and rotating both set maintenancePending_ and either start the worker or wake it. The worker
 * runs maintain without holding mutex_; maintain finds stem-stamp.ext and stem-stamp.ext.gz names,
 * deletes those past maxBackups or maxAge and compresses the rest. Close closes the file, then
 * stops and joins the worker once any pending round has run.
 */
#include "backend/logging/rotatingFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "platform/pathText.h"

namespace velvo::logging {
namespace fs = std::filesystem;
using namespace std::chrono;
using platform::Utf8FromPath;

namespace {

// "2026-12-14T09-47-18.123" in UTC
std::string formatStamp(system_clock::time_point when) {
  // Truncates to whole milliseconds and splits the value into a calendar day and a time of day, so
  // hours, minutes, seconds and the three-digit fraction all come from hms.
  const auto ms = floor<milliseconds>(when);
  const auto day = floor<days>(ms);
  const year_month_day ymd{day};
  const hh_mm_ss hms{ms - day};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02ld-%02ld-%02lld.%03lld", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<long>(hms.hours().count()), static_cast<long>(hms.minutes().count()),
                static_cast<long long>(hms.seconds().count()), static_cast<long long>(hms.subseconds().count()));
  return buf;
}

// Accepts only the exact 23-character shape that formatStamp writes. A return of 7 means the
// trailing %c matched nothing, so any extra character fails. A calendar-invalid date such as month
// 13 fails ymd.ok().
bool parseStamp(const std::string& s, system_clock::time_point& out) {
  int y, mo, d, h, mi, sec, ms;
  char tail;
  if (s.size() != 23 ||
      std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d-%2d-%2d.%3d%c", &y, &mo, &d, &h, &mi, &sec, &ms, &tail) != 7)
    return false;
  const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  if (!ymd.ok()) return false;
  out = sys_days{ymd} + hours{h} + minutes{mi} + seconds{sec} + milliseconds{ms};
  return true;
}

velvo::Error errnoError(const std::string& what) {
  return velvo::Error(what + ": " + std::strerror(errno));
}

// Writes into target plus .partial and renames only after a clean read and close, so a
// half-written archive never carries the final name. The source is removed only on success.
// maintain skips .partial names because they end in neither ext nor ext.gz.
velvo::Error gzipFile(const fs::path& source, const fs::path& target) {
  std::FILE* in = platform::OpenFile(source, "rb");
  if (!in) return errnoError("open " + Utf8FromPath(source));
  const fs::path partial = platform::PathWithSuffix(target, ".partial");
  // zlib's narrow gzopen takes the ANSI code page on Windows; its wide open
  // takes the name as it is.
#ifdef _WIN32
  gzFile out = gzopen_w(partial.c_str(), "wb");
#else
  gzFile out = gzopen(partial.c_str(), "wb");
#endif
  if (!out) {
    std::fclose(in);
    return velvo::Error("gzopen " + Utf8FromPath(partial) + " failed");
  }
  std::vector<char> buf(1 << 16);
  bool ok = true;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), in)) > 0) {
    if (gzwrite(out, buf.data(), static_cast<unsigned>(n)) != static_cast<int>(n)) {
      ok = false;
      break;
    }
  }
  ok = ok && !std::ferror(in);
  std::fclose(in);
  // gzclose is evaluated first so the archive is closed even after a failed write or read.
  ok = gzclose(out) == Z_OK && ok;
  std::error_code ec;
  if (ok) fs::rename(partial, target, ec);
  if (!ok || ec) {
    fs::remove(partial, ec);
    return velvo::Error("compressing " + Utf8FromPath(source) + " failed");
  }
  fs::remove(source, ec);
  return {};
}

}  // namespace

RotatingFile::RotatingFile(fs::path path, RotationOptions options)
    : path_(std::move(path)), options_(std::move(options)) {}

RotatingFile::~RotatingFile() { Close(); }

// For a path of /logs/app.log this gives /logs/app-<stamp>.log, with the stamp in UTC to the
// millisecond.
fs::path RotatingFile::BackupName(system_clock::time_point when) const {
  fs::path name = path_.stem();
  name += platform::PathFromUtf8("-" + formatStamp(when));
  name += path_.extension();
  return path_.parent_path() / name;
}

velvo::Error RotatingFile::openLocked() {
  std::error_code ec;
  // Checked before opening because append mode creates the file; a file that did not exist starts
  // at size 0 without its size being asked for.
  const bool existed = fs::exists(path_, ec);
  file_ = platform::OpenFile(path_, "ab");
  // A missing parent folder shows up as ENOENT, so the folders are created and the open is tried
  // once more.
  if (!file_ && errno == ENOENT) {
    fs::create_directories(path_.parent_path(), ec);
    file_ = platform::OpenFile(path_, "ab");
  }
  if (!file_) return errnoError("open log file " + Utf8FromPath(path_));
  std::setvbuf(file_, nullptr, _IONBF, 0);  // one write per record, straight to the file
  const auto size = existed ? fs::file_size(path_, ec) : 0;
  // A size that cannot be read counts as 0, so the first write after opening never rotates at
  // once.
  size_ = ec ? 0 : static_cast<int64_t>(size);
  requestMaintenanceLocked();  // old files of earlier runs may be due for clean-up
  return {};
}

velvo::Error RotatingFile::rotateLocked() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  // Two rotations within one millisecond must not overwrite each other.
  auto when = options_.now();
  fs::path backup = BackupName(when);
  std::error_code ec;
  while (fs::exists(backup, ec) || fs::exists(platform::PathWithSuffix(backup, ".gz"), ec)) {
    when += milliseconds(1);
    backup = BackupName(when);
  }
  // On failure file_ stays closed, so the next Write reopens path_ in append mode and carries on
  // in the same file.
  fs::rename(path_, backup, ec);
  if (ec) return velvo::Error("rotate log file: " + ec.message());
  file_ = platform::OpenFile(path_, "wb");
  if (!file_) return errnoError("open log file " + Utf8FromPath(path_));
  std::setvbuf(file_, nullptr, _IONBF, 0);
  size_ = 0;
  requestMaintenanceLocked();
  return {};
}

velvo::Error RotatingFile::Write(std::string_view data) {
  std::lock_guard lock(mutex_);
  if (!file_) {
    if (auto err = openLocked()) return err;
  }
  const auto len = static_cast<int64_t>(data.size());
  // The size_ > 0 test keeps an oversized record from rotating an empty file. With maxBytes 100
  // and size_ 90, a 20-byte write rotates and lands in a fresh file. A 150-byte write into an
  // empty file is written whole, and the next write then rotates.
  if (size_ > 0 && size_ + len > options_.maxBytes) {
    if (auto err = rotateLocked()) {
      if (!file_) return err;  // keep writing to the old file when the move failed
    }
  }
  const size_t written = std::fwrite(data.data(), 1, data.size(), file_);
  // Adds the bytes that made it even on a short write, so size_ keeps tracking the real length of
  // the file.
  size_ += static_cast<int64_t>(written);
  if (written != data.size()) return errnoError("write log file");
  return {};
}

velvo::Error RotatingFile::Close() {
  std::unique_lock lock(mutex_);
  velvo::Error err;
  if (file_ && std::fclose(file_) != 0) err = errnoError("close log file");
  file_ = nullptr;
  // The worker is moved out and the lock released while joining, because maintenanceLoop needs
  // mutex_ to see stopping_ and to leave. stopping_ is cleared afterwards so that a later Write
  // can start a new worker.
  if (maintenanceThread_.joinable()) {
    stopping_ = true;
    maintenanceWanted_.notify_all();
    std::thread worker = std::move(maintenanceThread_);
    lock.unlock();
    worker.join();
    lock.lock();
    stopping_ = false;
  }
  return err;
}

void RotatingFile::requestMaintenanceLocked() {
  // Requests coalesce into one flag, so several rotations during one maintain round cause a single
  // further round.
  maintenancePending_ = true;
  if (!maintenanceThread_.joinable()) {
    maintenanceThread_ = std::thread([this] { maintenanceLoop(); });
  } else {
    maintenanceWanted_.notify_all();
  }
}

void RotatingFile::maintenanceLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // A pending round is served before stopping is honoured, so Close returns only after the last
    // requested clean-up has run.
    maintenanceWanted_.wait(lock, [this] { return maintenancePending_ || stopping_; });
    if (maintenancePending_) {
      maintenancePending_ = false;
      lock.unlock();
      maintain();
      lock.lock();
      continue;
    }
    return;  // stopping, nothing left to do
  }
}

// Runs without mutex_ and reads only path_ and options_, which are const.
void RotatingFile::maintain() {
  struct Backup {
    system_clock::time_point when;
    fs::path plain;       // the rotated file itself, when present
    fs::path compressed;  // its ".gz", when present
  };
  const std::string prefix = Utf8FromPath(path_.stem()) + "-";
  const std::string ext = Utf8FromPath(path_.extension());
  std::vector<Backup> backups;
  std::error_code ec;
  // A directory error ends the loop through ec. Plain and gzipped copies with the same stamp merge
  // into one entry keyed by that time.
  for (const auto& entry : fs::directory_iterator(path_.parent_path(), ec)) {
    const std::string name = Utf8FromPath(entry.path().filename());
    if (name.rfind(prefix, 0) != 0) continue;
    bool gz = name.size() > 3 && name.ends_with(ext + ".gz");
    if (!gz && !name.ends_with(ext)) continue;
    const size_t stampEnd = name.size() - ext.size() - (gz ? 3 : 0);
    if (stampEnd < prefix.size()) continue;
    system_clock::time_point when;
    if (!parseStamp(name.substr(prefix.size(), stampEnd - prefix.size()), when)) continue;
    auto it = std::find_if(backups.begin(), backups.end(), [&](const Backup& b) { return b.when == when; });
    if (it == backups.end()) it = backups.insert(backups.end(), Backup{when, {}, {}});
    (gz ? it->compressed : it->plain) = entry.path();
  }
  // Sorted newest first, so the index i is the number of newer backups.
  std::sort(backups.begin(), backups.end(), [](const Backup& a, const Backup& b) { return a.when > b.when; });

  const auto cutoff = options_.now() - options_.maxAge;
  for (size_t i = 0; i < backups.size(); ++i) {
    const Backup& b = backups[i];
    // With maxBackups 5 and seven backups, indices 5 and 6 are deleted whatever their age; any
    // backup stamped before now minus maxAge is deleted as well.
    const bool keep = static_cast<int>(i) < options_.maxBackups && b.when >= cutoff;
    if (!keep) {
      if (!b.plain.empty()) fs::remove(b.plain, ec);
      if (!b.compressed.empty()) fs::remove(b.compressed, ec);
      continue;
    }
    if (b.plain.empty()) continue;
    if (!b.compressed.empty()) {
      fs::remove(b.plain, ec);  // compressed already; the plain copy was left by an interruption
    } else if (options_.compress) {
      // A failure leaves the plain file for the next round.
      gzipFile(b.plain, platform::PathWithSuffix(b.plain, ".gz"));
    }
  }
}

}  // namespace velvo::logging
