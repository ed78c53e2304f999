// A log file that is moved aside when it would grow past a size limit. Rotated
// files get the rotation time (UTC) in their name,
//   VelvoVaviDeviceManager-2026-12-14T09-47-18.123.log
// are gzip-compressed, and are deleted when there are too many or they are too
// old. Compression and deletion run on a maintenance thread of the writer, so a
// rotation never holds up the line that caused it for longer than a rename.
//
// Thread safety: Write and Close may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>

#include "backend/errors/errors.h"

namespace velvo::logging {

struct RotationOptions {
  int64_t maxBytes = 100LL * 1024 * 1024;                   // a write that would pass it rotates first
  int maxBackups = 5;                                       // rotated files kept
  std::chrono::hours maxAge = std::chrono::hours(24 * 30);  // rotated files older than this go
  bool compress = true;                                     // gzip rotated files, ".gz" appended
  std::function<std::chrono::system_clock::time_point()> now = [] {
    return std::chrono::system_clock::now();
  };
};

class RotatingFile {
 public:
  RotatingFile(std::filesystem::path path, RotationOptions options = {});
  ~RotatingFile();
  RotatingFile(const RotatingFile&) = delete;
  RotatingFile& operator=(const RotatingFile&) = delete;

  // Appends `data` in one write, rotating first when it would pass the limit.
  // A single write larger than the limit gets a file of its own rather than
  // being dropped.
  velvo::Error Write(std::string_view data);

  // Closes the file and waits for pending compression and clean-up.
  velvo::Error Close();

  const std::filesystem::path& path() const { return path_; }

  // Name of a rotated file for the given time: stem-YYYY-MM-DDTHH-MM-SS.mmm.ext
  std::filesystem::path BackupName(std::chrono::system_clock::time_point when) const;

 private:
  velvo::Error openLocked();
  velvo::Error rotateLocked();
  void requestMaintenanceLocked();
  void maintenanceLoop();
  void maintain();

  const std::filesystem::path path_;
  const RotationOptions options_;

  std::mutex mutex_;  // guards everything below
  std::FILE* file_ = nullptr;
  int64_t size_ = 0;
  bool maintenancePending_ = false;
  bool stopping_ = false;
  std::condition_variable maintenanceWanted_;
  std::thread maintenanceThread_;
};

}  // namespace velvo::logging
