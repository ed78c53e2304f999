// The real machine behind linuxfw::System. The module is built on every
// system so its logic is tested everywhere; only Linux has these calls.
#include "backend/firewallCheck/linuxFirewall.h"

#ifdef _WIN32

namespace velvo::firewall::linuxfw {

System PlatformSystem() {
  const Error none("not available on this system");
  return System{
      .findTool = [none](std::string_view) -> Result<std::string> { return {{}, none}; },
      .run = [none](const std::string&, const std::vector<std::string>&) { return ProgramRun{.err = none}; },
      .fileInfo = [](const std::string&) { return FileInfo{}; },
      .readFile = [none](const std::string&) -> Result<std::string> { return {{}, none}; },
      .writeReceipt = [none](const std::string&, const std::string&) { return none; },
      .removeFile = [none](const std::string&) { return none; },
      .interfaces = platform::ListInterfaceAddresses,
      .executablePath = [none]() -> Result<std::string> { return {{}, none}; },
      .processId = [] { return std::string("0"); },
      .processStartTime = [] { return std::string("0"); },
      .userId = [] { return std::string("0"); },
      .isRoot = [] { return false; },
  };
}

}  // namespace velvo::firewall::linuxfw

#else

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/dataDir.h"
#include "platform/pathText.h"
#include "platform/process.h"

namespace velvo::firewall::linuxfw {
namespace {

// Every tool runs with this environment and never the caller's: the
// elevated instance is root, and whatever sudo let through (PYTHONPATH for
// firewall-cmd, a PATH of the caller's, LD_ variables) must not reach the
// programs it runs.
char* const kToolEnvironment[] = {const_cast<char*>("PATH=/usr/sbin:/usr/bin:/sbin:/bin"),
                                  const_cast<char*>("LC_ALL=C.UTF-8"), nullptr};

Error errnoError(const std::string& what) { return Error(what + ": " + std::strerror(errno)); }

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Runs the program with both outputs collected apart: busctl's answer is
// read from standard output, pkexec's and the tools' complaints from
// standard error.
ProgramRun runCollecting(const std::string& path, const std::vector<std::string>& args) {
  ProgramRun out;
  int outPipe[2], errPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0) {
    out.err = errnoError("pipe");
    return out;
  }
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    out.err = errnoError("pipe");
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    return out;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), kToolEnvironment);
  posix_spawn_file_actions_destroy(&actions);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (rc != 0) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    out.err = Error("fork/exec " + path + ": " + std::strerror(rc));
    return out;
  }
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&out.output, &out.errorOutput};
  int open = 2;
  char buf[4096];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) ::close(f.fd);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

// Field 22 of /proc/self/stat, counted after the command name, which may
// itself hold blanks and parentheses.
std::string startTime() {
  std::ifstream in("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return "0";
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 22) return field;
  }
  return "0";
}

}  // namespace

System PlatformSystem() {
  return System{
      .findTool = [](std::string_view name) -> Result<std::string> {
        for (const char* folder : kToolFolders) {
          const std::string candidate = std::string(folder) + "/" + std::string(name);
          if (isExecutableFile(candidate)) return {candidate, {}};
        }
        return {{}, Error(std::string(name) + " not found")};
      },
      .run = runCollecting,
      .fileInfo = [](const std::string& path) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return FileInfo{};
        // A link could point anywhere: only a plain file or a folder counts.
        const bool plain = S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
        return FileInfo{.exists = true,
                        .folder = S_ISDIR(st.st_mode),
                        .ownerUid = plain ? static_cast<uint32_t>(st.st_uid) : UINT32_MAX,
                        .mode = static_cast<uint32_t>(st.st_mode & 07777)};
      },
      .readFile = [](const std::string& path) -> Result<std::string> {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return {{}, errnoError("open " + path)};
        std::string text;
        char buf[4096];
        for (;;) {
          const ssize_t n = ::read(fd, buf, sizeof buf);
          if (n > 0) {
            text.append(buf, static_cast<size_t>(n));
            if (text.size() > (1 << 20)) break;  // no configuration of these is that long
          } else if (n < 0 && errno == EINTR) {
            continue;
          } else {
            break;
          }
        }
        ::close(fd);
        return {text, {}};
      },
      // Whatever the umask: the desktop instance reads it.
      .writeReceipt = [](const std::string& path, const std::string& content) {
        return platform::WriteFileAtomically(platform::PathFromUtf8(path), content, {.mode = 0644, .folderOwner = 0});
      },
      .removeFile = [](const std::string& path) -> Error {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) return errnoError("remove " + path);
        return {};
      },
      .interfaces = platform::ListInterfaceAddresses,
      .executablePath = [] { return platform::ExecutablePath(); },
      .processId = [] { return std::to_string(::getpid()); },
      .processStartTime = startTime,
      .userId = [] { return std::to_string(::getuid()); },
      .isRoot = [] { return ::geteuid() == 0; },
  };
}

}  // namespace velvo::firewall::linuxfw

#endif
