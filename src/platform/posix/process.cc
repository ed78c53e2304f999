/*
 * Finds and runs other programs on POSIX systems: it searches PATH or given folders, runs a
 * program to its end while collecting output, starts one in the background, and opens web
 * addresses or folders through xdg-open. Each run goes through spawn, which puts standard input on
 * /dev/null and routes output to pipes or /dev/null. RunCollecting drains the pipes with poll
 * before waiting for the child, so a child blocked on a full pipe cannot stall the parent.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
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

// Borrows the strings' buffers, so path and args must outlive the vector. argv[0] is the path
// itself, and the list ends with the null pointer exec requires.
std::vector<char*> argVector(const std::string& path, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Must be a regular file the caller may execute; a directory with an execute bit does not count.
bool executable(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Spawns with standard input on /dev/null, standard output on `outFd` and
// standard error on `errFd` (each /dev/null when -1), in `environment` (this
// process's when null).
Error spawn(const std::string& path, const std::vector<std::string>& args, int outFd, int errFd, char* const* environment,
            pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (outFd >= 0) {
    // dup2 onto 1 and 2 gives the child copies without O_CLOEXEC, while the pipe's own descriptors
    // close on exec.
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  if (errFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  auto argv = argVector(path, args);
  // posix_spawn reports failure in its return value, not errno, hence strerror(rc).
  const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environment ? environment : environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return Error("fork/exec " + path + ": " + std::strerror(rc));
  return {};
}

Error errnoError(const std::string& what) { return Error(what + ": " + std::strerror(errno)); }

// Reads every open pipe of `fds` into its sink until all are at their end.
void drain(pollfd* fds, std::string** sinks, int count) {
  // Counts only valid descriptors, so an unused second slot of -1 is ignored; poll then waits
  // without a time limit.
  int open = 0;
  for (int i = 0; i < count; ++i) open += fds[i].fd >= 0;
  char buf[4096];
  while (open > 0) {
    if (::poll(fds, static_cast<nfds_t>(count), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < count; ++i) {
      // POLLHUP and POLLERR also lead to a read, whose zero or error closes that pipe, while EINTR
      // leaves it open for another try.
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
  // Closes whatever a failed poll left open.
  for (int i = 0; i < count; ++i)
    if (fds[i].fd >= 0) ::close(fds[i].fd);
}

}  // namespace

// A name with a slash is checked as given. Otherwise each PATH entry is tried in order, and an
// empty entry means the current folder. An unset PATH is one empty entry, so only ./name is tried.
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

// Tries only the given folders, in order, and never PATH.
Result<std::string> FindProgram(std::string_view name, const std::vector<std::string>& folders) {
  for (const auto& folder : folders) {
    const std::string candidate = folder + "/" + std::string(name);
    if (executable(candidate)) return {candidate, {}};
  }
  return {{}, Error("exec: \"" + std::string(name) + "\": executable file not found")};
}

ProgramRun RunCollecting(const std::string& path, const std::vector<std::string>& args, const RunOptions& options) {
  ProgramRun run;
  int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
  // O_CLOEXEC keeps the pipe ends out of the child except those spawn duplicates onto 1 and 2.
  if (::pipe2(outPipe, O_CLOEXEC) != 0) {
    run.err = errnoError("pipe");
    return run;
  }
  if (options.collectErrorOutput && ::pipe2(errPipe, O_CLOEXEC) != 0) {
    run.err = errnoError("pipe");
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    return run;
  }
  std::vector<char*> environment;
  if (options.environment) {
    for (const auto& entry : *options.environment) environment.push_back(const_cast<char*>(entry.c_str()));
    environment.push_back(nullptr);
  }
  pid_t pid = 0;
  run.err = spawn(path, args, outPipe[1], errPipe[1], options.environment ? environment.data() : nullptr, pid);
  ::close(outPipe[1]);
  // The parent closes its write ends, so each read end reaches end-of-file once no process holds
  // the write end any more.
  if (errPipe[1] >= 0) ::close(errPipe[1]);
  if (run.err) {
    ::close(outPipe[0]);
    if (errPipe[0] >= 0) ::close(errPipe[0]);
    return run;
  }
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.output, &run.errorOutput};
  // Without collectErrorOutput, errPipe stays -1: only one slot is polled and spawn sends standard
  // error to /dev/null.
  drain(fds, sinks, errPipe[0] >= 0 ? 2 : 1);
  int status = 0;
  // Reaped only after the pipes are drained, retrying on EINTR.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // status is -1 unless the child exited normally, and signal is 0 unless a signal ended it.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return run;
}

// Exit status 0 returns the output. A signal or a non-zero status returns the output together with
// an error.
Result<std::string> RunProgram(const std::string& path, const std::vector<std::string>& args) {
  ProgramRun run = RunCollecting(path, args);
  if (run.err) return {{}, run.err};
  if (run.status == 0) return {std::move(run.output), {}};
  if (run.signal != 0) return {std::move(run.output), Error("signal: " + std::string(strsignal(run.signal)))};
  return {std::move(run.output), Error("exit status " + std::to_string(run.status))};
}

Error StartProgram(const std::string& path, const std::vector<std::string>& args) {
  pid_t pid = 0;
  // spawn passes -1 for both outputs, so the child's output and error go to /dev/null.
  if (Error err = spawn(path, args, -1, -1, nullptr, pid)) return err;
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
  // Only "open" is accepted, and it simply starts the program; showMode has no effect here.
  if (verb == "open") return StartProgram(path, args);
  return Error("the verb \"" + std::string(verb) + "\" is not available on this system");
}

Result<std::string> ExecutablePath() {
  char buf[PATH_MAX];
  // readlink does not add a terminator, so the string is built from the length n. Needs
  // /proc/self/exe to exist.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n < 0) return {{}, Error(std::string("readlink /proc/self/exe: ") + std::strerror(errno))};
  return {std::string(buf, static_cast<size_t>(n)), {}};
}

// Tests the effective user id, so a setuid-root run counts too.
bool IsAdministrator() { return ::geteuid() == 0; }

Error OpenUrl(const std::string& url) {
  // Only http and https addresses are passed on to xdg-open.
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
