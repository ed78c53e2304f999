#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/pathText.h"

extern char** environ;

namespace velvo::platform {
namespace {

std::vector<char*> argVector(const std::string& path, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

bool executable(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Spawns with standard input and error on /dev/null and standard output on
// `outFd` (or /dev/null when it is -1).
Error spawn(const std::string& path, const std::vector<std::string>& args, int outFd, pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (outFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  auto argv = argVector(path, args);
  const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return Error("fork/exec " + path + ": " + std::strerror(rc));
  return {};
}

}  // namespace

Result<std::string> FindProgram(std::string_view name) {
  const std::string n(name);
  if (n.find('/') != std::string::npos) {
    if (executable(n)) return {n, {}};
    return {{}, Error("exec: \"" + n + "\": executable file not found")};
  }
  const char* pathEnv = std::getenv("PATH");
  const std::string list = pathEnv ? pathEnv : "";
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string dir = list.substr(start, end - start);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + n;
    if (executable(candidate)) return {candidate, {}};
    start = end + 1;
  }
  return {{}, Error("exec: \"" + n + "\": executable file not found in $PATH")};
}

Result<std::string> RunProgram(const std::string& path, const std::vector<std::string>& args) {
  int pipefd[2];
  if (::pipe2(pipefd, O_CLOEXEC) != 0) return {{}, Error(std::string("pipe: ") + std::strerror(errno))};
  pid_t pid = 0;
  Error err = spawn(path, args, pipefd[1], pid);
  ::close(pipefd[1]);
  if (err) {
    ::close(pipefd[0]);
    return {{}, err};
  }
  std::string output;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(pipefd[0], buf, sizeof buf);
    if (n > 0) {
      output.append(buf, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  ::close(pipefd[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {std::move(output), {}};
  if (WIFEXITED(status)) return {std::move(output), Error("exit status " + std::to_string(WEXITSTATUS(status)))};
  return {std::move(output), Error("signal: " + std::string(strsignal(WTERMSIG(status))))};
}

Error StartProgram(const std::string& path, const std::vector<std::string>& args) {
  pid_t pid = 0;
  if (Error err = spawn(path, args, -1, pid)) return err;
  // Reap it whenever it ends, so it never lingers as a zombie; nothing else
  // is owed to it.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

Error ShellExecute(std::string_view verb, const std::string& path, const std::vector<std::string>& args,
                   int /*showMode*/) {
  if (verb == "open") return StartProgram(path, args);
  return Error("the verb \"" + std::string(verb) + "\" is not available on this system");
}

Result<std::string> ExecutablePath() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n < 0) return {{}, Error(std::string("readlink /proc/self/exe: ") + std::strerror(errno))};
  return {std::string(buf, static_cast<size_t>(n)), {}};
}

bool IsAdministrator() { return ::geteuid() == 0; }

Error OpenUrl(const std::string& url) {
  if (!url.starts_with("http://") && !url.starts_with("https://")) return Error("not a web address: " + url);
  auto opener = FindProgram("xdg-open");
  if (opener.err) return opener.err;
  return StartProgram(opener.value, {url});
}

Error OpenFolder(const std::string& folder) {
  auto opener = FindProgram("xdg-open");
  if (opener.err) return opener.err;
  // An absolute path, so the folder can never read as an option of the opener.
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(PathFromUtf8(folder), ec);
  return StartProgram(opener.value, {ec ? folder : Utf8FromPath(absolute)});
}

}  // namespace velvo::platform
