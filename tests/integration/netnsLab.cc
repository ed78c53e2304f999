/*
 * Implements the lab by running `ip` commands as child processes and switching the calling
 * thread's network namespace with setns. Namespace names carry a prefix built from the process id,
 * and the constructor keeps a descriptor to the starting namespace, which Leave returns to.
 * AddNamespace and Spawn record what they create; the destructor leaves, stops each recorded child
 * and deletes each namespace. Spawn reads a child's stdout through a pipe until the ready line,
 * then either drains it on a detached thread or closes it.
 */
#include "integration/netnsLab.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <thread>

namespace velvo::testing {
namespace {

// The pointers point into the strings of `argv` and are valid only while it lives. The trailing
// nullptr is the terminator exec requires.
std::vector<char*> cArgs(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

// Throws for setup steps after which the lab would be unusable.
void must(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error("netns lab: " + what);
}

}  // namespace

// The pipe is close-on-exec, but the copies dup2 makes on 1 and 2 are not, so the command keeps
// stdout and stderr while the original pipe descriptors close at exec. stdout and stderr end up
// interleaved in one string.
bool NetnsLab::Run(const std::vector<std::string>& argv, std::string* output) {
  int pipefd[2];
  if (pipe2(pipefd, O_CLOEXEC) != 0) return false;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipefd[1], 1);
    dup2(pipefd[1], 2);
    auto args = cArgs(argv);
    // execvp searches PATH, so a bare "ip" resolves. Exit code 127 marks an exec failure, which
    // Run reports as false.
    execvp(args[0], args.data());
    _exit(127);
  }
  // The parent must close its write end, or read would never see end-of-file once the child exits.
  close(pipefd[1]);
  std::string out;
  char buf[512];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(pipefd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (output) *output = out;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Probes by adding and deleting a throwaway namespace whose name includes the pid, so concurrent
// probes do not collide.
std::string NetnsLab::SkipReason() {
  if (geteuid() != 0) return "network namespace tests need root";
  const std::string probe = "vvprobe" + std::to_string(getpid());
  std::string out;
  if (!Run({"ip", "netns", "add", probe}, &out)) return "`ip netns add` failed: " + out;
  Run({"ip", "netns", "del", probe});
  return "";
}

// For pid 4321, AddNamespace("m") yields "vv4321-m". If the open fails, originalNs_ stays -1 and
// Leave does nothing.
NetnsLab::NetnsLab() : prefix_("vv" + std::to_string(getpid()) + "-") {
  originalNs_ = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
}

NetnsLab::~NetnsLab() {
  Leave();
  // Iterates over a copy because Kill erases each pid from children_.
  for (pid_t pid : std::vector<pid_t>(children_)) Kill(pid);
  for (const auto& ns : namespaces_) Run({"ip", "netns", "del", ns});
  if (originalNs_ >= 0) close(originalNs_);
}

std::string NetnsLab::AddNamespace(const std::string& shortName) {
  const std::string name = prefix_ + shortName;
  std::string out;
  must(Run({"ip", "netns", "add", name}, &out), "netns add " + name + ": " + out);
  namespaces_.push_back(name);
  must(Run({"ip", "-n", name, "link", "set", "lo", "up"}, &out), "lo up: " + out);
  return name;
}

void NetnsLab::AddLink(const std::string& nsA, const std::string& a, const std::string& addrA,
                       const std::string& nsB, const std::string& b, const std::string& addrB) {
  std::string out;
  // Made directly inside the namespaces, so two labs never clash over names.
  must(Run({"ip", "link", "add", a, "netns", nsA, "type", "veth", "peer", "name", b, "netns", nsB}, &out),
       "veth " + a + "/" + b + ": " + out);
  must(Run({"ip", "-n", nsA, "addr", "add", addrA, "dev", a}, &out), "addr " + addrA + ": " + out);
  must(Run({"ip", "-n", nsB, "addr", "add", addrB, "dev", b}, &out), "addr " + addrB + ": " + out);
  must(Run({"ip", "-n", nsA, "link", "set", a, "up"}, &out), "up " + a + ": " + out);
  must(Run({"ip", "-n", nsB, "link", "set", b, "up"}, &out), "up " + b + ": " + out);
}

void NetnsLab::DeleteLink(const std::string& ns, const std::string& name) {
  std::string out;
  must(Run({"ip", "-n", ns, "link", "del", name}, &out), "link del " + name + ": " + out);
}

// ip netns add creates /var/run/netns/<name>. setns moves only the calling thread; threads it
// starts afterwards inherit the namespace.
void NetnsLab::Enter(const std::string& ns) {
  const int fd = open(("/var/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
  must(fd >= 0, "open namespace " + ns);
  const bool ok = setns(fd, CLONE_NEWNET) == 0;
  close(fd);
  must(ok, std::string("setns: ") + std::strerror(errno));
}

// Enters the namespace so the net/ keys under /proc/sys refer to it. The closing Leave returns to
// the lab's starting namespace, not to the previous one, so calling Sysctl after Enter undoes that
// Enter.
void NetnsLab::Sysctl(const std::string& ns, const std::string& key, const std::string& value) {
  Enter(ns);
  const int fd = open(("/proc/sys/" + key).c_str(), O_WRONLY | O_CLOEXEC);
  const bool ok = fd >= 0 && write(fd, value.data(), value.size()) == static_cast<ssize_t>(value.size());
  if (fd >= 0) close(fd);
  Leave();
  must(ok, "sysctl " + key);
}

void NetnsLab::Leave() {
  if (originalNs_ >= 0) (void)setns(originalNs_, CLONE_NEWNET);
}

// The child enters the namespace itself before exec and exits with 126 if that fails. execv does
// no PATH search, so argv[0] must be a path. Only stdout is piped; stderr is inherited.
pid_t NetnsLab::Spawn(const std::string& ns, const std::vector<std::string>& argv, const std::string& readyPrefix,
                      std::string* output, bool keepReading) {
  int pipefd[2];
  if (pipe2(pipefd, O_CLOEXEC) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(("/var/run/netns/" + ns).c_str(), O_RDONLY);
    if (fd < 0 || setns(fd, CLONE_NEWNET) != 0) _exit(126);
    dup2(pipefd[1], 1);
    auto args = cArgs(argv);
    execv(args[0], args.data());
    _exit(127);
  }
  close(pipefd[1]);
  children_.push_back(pid);
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool ready = false;
  // Polls in 200 ms steps for up to 30 s and rescans every complete line on each pass. End-of-file
  // ends the wait early. An empty readyPrefix matches the first complete line.
  while (!ready && std::chrono::steady_clock::now() < deadline) {
    pollfd p{pipefd[0], POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char buf[256];
    const ssize_t n = read(pipefd[0], buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<size_t>(n));
    for (size_t start = 0, end; (end = seen.find('\n', start)) != std::string::npos; start = end + 1) {
      if (seen.compare(start, readyPrefix.size(), readyPrefix) == 0) ready = true;
    }
  }
  // The process keeps writing; a closed pipe would kill it with SIGPIPE.
  if (ready && keepReading) {
    std::thread([fd = pipefd[0]] {
      char buf[256];
      while (read(fd, buf, sizeof buf) > 0) {
      }
      close(fd);
    }).detach();  // drains until the process ends; owns nothing else
  } else {
    close(pipefd[0]);
  }
  if (output) *output = seen;
  // A child that never became ready stays in children_ and keeps running until Kill or the
  // destructor stops it.
  return ready ? pid : -1;
}

// Removes the pid first so the destructor does not signal it again. It polls every 5 ms and, after
// 30 s, sends SIGKILL, reaps the process and returns -1.
int NetnsLab::Terminate(pid_t pid, double* seconds) {
  std::erase(children_, pid);
  const auto start = std::chrono::steady_clock::now();
  if (kill(pid, SIGTERM) != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return -1;
    }
    usleep(5000);
  }
  if (seconds) *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return status;
}

// Waits up to 100 × 20 ms, about 2 s, after SIGTERM before using SIGKILL. If SIGTERM cannot be
// sent, nothing is reaped.
void NetnsLab::Kill(pid_t pid) {
  if (pid <= 0) return;
  std::erase(children_, pid);
  if (kill(pid, SIGTERM) == 0) {
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid, nullptr, WNOHANG) == pid) return;
      usleep(20000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

// Reaps right away, so no zombie is left and the pid cannot be signalled twice through children_.
void NetnsLab::KillNow(pid_t pid) {
  if (pid <= 0) return;
  std::erase(children_, pid);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace velvo::testing
