// The per-user data folder, where the settings file and the log live.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace velvo::platform {

// Folders that may hold per-user data, best first: XDG_DATA_HOME when it is an
// absolute path, else this system's own per-user folder; then the folders of
// XDG_DATA_DIRS (separated by this system's list separator), else this
// system's shared data folders.
std::vector<std::filesystem::path> DataDirCandidates();

// Resolves a relative path such as "VelvoVavi/DeviceManagerSettings.json" in
// the first candidate where its folder exists or can be created (owner-only
// access). The path is looked up afresh on every call.
Result<std::filesystem::path> ResolveDataFile(std::string_view relative,
                                              const std::vector<std::filesystem::path>& candidates);
Result<std::filesystem::path> ResolveDataFile(std::string_view relative);

// Creates `dir` and its missing parents; created folders get owner-only access
// when `ownerOnly`, else rwxr-xr-x, where the file system has permissions.
Error CreateDirectories(const std::filesystem::path& dir, bool ownerOnly);

// How WriteFileAtomically places a file, where the file system has owners
// and permissions (elsewhere a folder owner cannot be checked: an error).
struct WriteOptions {
  // The file's permission bits whatever the umask; without it, rw-r--r--
  // less the umask.
  std::optional<uint32_t> mode;
  // The folder is created (rwxr-xr-x less the umask) when missing, and must be a folder of
  // this user that neither group nor others may write, or nothing is written.
  std::optional<uint32_t> folderOwner;
};

// Writes `content` to a temporary file beside `path`, flushes it to the disk
// and renames it over `path`, so `path` holds either the old or the new
// content, never a part.
Error WriteFileAtomically(const std::filesystem::path& path, std::string_view content,
                          const WriteOptions& options = {});

// An exclusive advisory lock on `path` (created when missing), held from
// LockFile's return until the object is destroyed. Processes that lock the
// same path take turns; the lock ends with the process at the latest.
class FileLock {
 public:
  explicit FileLock(intptr_t handle) : handle_(handle) {}
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  intptr_t handle_;
};

// Waits until the lock is this process's.
Result<std::unique_ptr<FileLock>> LockFile(const std::filesystem::path& path);

}  // namespace velvo::platform
