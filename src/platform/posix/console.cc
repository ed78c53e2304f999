#include "platform/console.h"

#include <cerrno>
#include <csignal>

#include <unistd.h>

namespace velvo::platform {
namespace {

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // a closed or broken stream loses the text; logging never fails its caller
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

void WriteStandardOutput(std::string_view text) { writeAll(STDOUT_FILENO, text); }
void WriteStandardError(std::string_view text) { writeAll(STDERR_FILENO, text); }

// Writes to a closed pipe then fail with EPIPE, which writeAll drops.
void KeepRunningWhenOutputCloses() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace velvo::platform
