// What only a POSIX system has, for the Linux firewall's elevated instance:
// a file's owner and mode seen without following a link, a file read only
// where it is no link, and this process as polkit names a subject.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/error.h"

namespace velvo::platform::posix {

struct FileStatus {
  bool exists = false;
  bool folder = false;
  uint32_t ownerUid = 0;  // UINT32_MAX for anything but a plain file or a folder
  uint32_t mode = 0;      // permission bits
};

// The status of `path` itself (a link is not followed).
FileStatus LinkStatus(const std::string& path);

// The first `limit` bytes of `path` (a few more at most); an error where it is
// a link or cannot be opened.
Result<std::string> ReadFileNoFollow(const std::string& path, size_t limit);

// This process: its id, its start time (field 22 of /proc/self/stat, "0"
// where that cannot be read) and its real user's id, as decimal text.
std::string ProcessId();
std::string ProcessStartTime();
std::string UserId();

}  // namespace velvo::platform::posix
