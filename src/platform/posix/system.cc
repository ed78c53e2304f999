/*
 * Reads a path's own status through lstat, reads a file through a descriptor opened with
 * O_NOFOLLOW up to a byte limit, and reports this process's id, real user id and start time as
 * decimal text. The functions share no state and may be called in any order.
 */
#include "platform/posix/system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace velvo::platform::posix {

FileStatus LinkStatus(const std::string& path) {
  struct stat st {};
  // A path that cannot be examined, for any reason, yields the default status with exists false.
  if (::lstat(path.c_str(), &st) != 0) return FileStatus{};
  // A link could point anywhere: only a plain file or a folder counts.
  const bool plain = S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
  return FileStatus{.exists = true,
                    .folder = S_ISDIR(st.st_mode),
                    .ownerUid = plain ? static_cast<uint32_t>(st.st_uid) : UINT32_MAX,
                    .mode = static_cast<uint32_t>(st.st_mode & 07777)};
}

Result<std::string> ReadFileNoFollow(const std::string& path, size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {{}, Error("open " + path + ": " + std::strerror(errno))};
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<size_t>(n));
      // The limit is checked only after a whole read is appended, so the text can pass it by up to
      // 4096 bytes: with limit 10 and a first read of 4096 bytes, all 4096 come back.
      if (text.size() > limit) break;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  ::close(fd);
  return {text, {}};
}

std::string ProcessId() { return std::to_string(::getpid()); }

// Field 22 of /proc/self/stat, counted after the command name, which may
// itself hold blanks and parentheses.
std::string ProcessStartTime() {
  std::ifstream in("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // rfind takes the last ')', so a command name holding ')' cannot end the name early; the text
  // after ") " begins with field 3, and the loop counts from there.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return "0";
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 22) return field;
  }
  return "0";
}

std::string UserId() { return std::to_string(::getuid()); }

}  // namespace velvo::platform::posix
