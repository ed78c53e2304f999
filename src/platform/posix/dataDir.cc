/*
 * Finds candidate data folders from the XDG variables, creates folders, replaces files atomically
 * and takes exclusive file locks on POSIX systems. WriteFileAtomically writes a uniquely named
 * temporary file beside the target, syncs it, renames it over the target and then syncs the
 * folder, so the target name holds either the old content or the new. LockFile returns a FileLock
 * that owns the descriptor, and the lock lasts until that object is destroyed.
 */
#include "platform/dataDir.h"

#include "platform/pathText.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <string>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velvo::platform {
namespace fs = std::filesystem;

namespace {

// HOME wins when set and not empty; otherwise the password database entry for the real user id is
// used; an empty string when neither gives a folder.
std::string homeDir() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

Error errnoError(const std::string& what) { return Error(what + ": " + std::strerror(errno)); }

}  // namespace

// The user's own folder comes first: XDG_DATA_HOME if it is absolute, else HOME/.local/share. Then
// each absolute entry of XDG_DATA_DIRS follows in order, defaulting to /usr/local/share and
// /usr/share. Relative entries are skipped, not resolved.
std::vector<fs::path> DataDirCandidates() {
  std::vector<fs::path> dirs;
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && PathFromUtf8(dataHome).is_absolute()) {
    dirs.push_back(PathFromUtf8(dataHome));
  } else if (const std::string home = homeDir(); !home.empty()) {
    dirs.push_back(PathFromUtf8(home) / ".local" / "share");
  }
  const char* dataDirs = std::getenv("XDG_DATA_DIRS");
  std::string list = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
  size_t start = 0;
  // The <= lets the entry after the last colon be read, and an empty entry is relative and
  // dropped. Example: for "/a:/b", the first pass ends at 2 and gives /a. The second starts at 3
  // and reaches the end at 5, giving /b, and start 6 stops the loop.
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    fs::path dir = PathFromUtf8(std::string_view(list).substr(start, end - start));
    if (dir.is_absolute()) dirs.push_back(dir);
    start = end + 1;
  }
  return dirs;
}

// Creates missing ancestors first, parent before child. An existing directory succeeds and an
// existing non-directory fails. EEXIST after mkdir is accepted, so a folder made concurrently by
// another process is no error. ownerOnly gives 0700 to every folder created here, ancestors
// included, as reduced by the umask.
Error CreateDirectories(const fs::path& dir, bool ownerOnly) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return Error("mkdir " + Utf8FromPath(dir) + ": not a directory");
  }
  // Stops at the root, whose parent_path is itself.
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    if (Error err = CreateDirectories(dir.parent_path(), ownerOnly)) return err;
  }
  if (::mkdir(dir.c_str(), ownerOnly ? 0700 : 0755) != 0 && errno != EEXIST) {
    return errnoError("mkdir " + Utf8FromPath(dir));
  }
  return {};
}

Error WriteFileAtomically(const fs::path& path, std::string_view content, const WriteOptions& options) {
  if (options.folderOwner) {
    const fs::path folder = path.parent_path();
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return errnoError("mkdir " + Utf8FromPath(folder));
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return errnoError("stat " + Utf8FromPath(folder));
    // The folder must be a real directory (lstat does not follow a link), owned by the given uid,
    // and writable by neither group nor others (bits 022).
    if (!S_ISDIR(st.st_mode) || st.st_uid != *options.folderOwner || (st.st_mode & 022)) {
      const std::string owner = *options.folderOwner == 0 ? "root" : "user " + std::to_string(*options.folderOwner);
      return Error(Utf8FromPath(folder) + " is not a folder that only " + owner + " may write");
    }
  }
  // The pid plus a process-wide counter gives each writer its own temporary name, and O_EXCL makes
  // any clash fail rather than share a file.
  static std::atomic<unsigned> counter{0};
  const fs::path temp = PathWithSuffix(path, ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errnoError("open " + Utf8FromPath(temp));
  // Closes and removes the temporary file on any error after it was opened, so no partial file
  // stays beside the target.
  const auto fail = [&](const std::string& what) {
    Error err = errnoError(what + " " + Utf8FromPath(temp));
    ::close(fd);
    ::unlink(temp.c_str());
    return err;
  };
  if (options.mode && ::fchmod(fd, static_cast<mode_t>(*options.mode)) != 0) return fail("chmod");
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write");
    }
    content.remove_prefix(static_cast<size_t>(n));
  }
  // The data must be on disk before the rename makes it visible under the target's name.
  if (::fsync(fd) != 0) return fail("fsync");
  if (::close(fd) != 0) {
    Error err = errnoError("close " + Utf8FromPath(temp));
    ::unlink(temp.c_str());
    return err;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    Error err = errnoError("rename " + Utf8FromPath(temp));
    ::unlink(temp.c_str());
    return err;
  }
  // Make the rename itself durable.
  if (const int dirFd = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return {};
}

// Closing the descriptor releases the flock held on it.
FileLock::~FileLock() { ::close(static_cast<int>(handle_)); }

// Blocks until the lock is free, retrying when a signal interrupts. The FileLock is made before
// locking, so a failed lock still closes the descriptor when the object is released.
Result<std::unique_ptr<FileLock>> LockFile(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return {nullptr, errnoError("open " + Utf8FromPath(path))};
  auto lock = std::make_unique<FileLock>(fd);
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return {nullptr, errnoError("lock " + Utf8FromPath(path))};
  }
  return {std::move(lock), {}};
}

}  // namespace velvo::platform
