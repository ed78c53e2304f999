#include "hostAddresses.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velvo::camsim {
namespace {

std::set<std::string> LocalAddresses() {
  std::set<std::string> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (const ifaddrs* it = list; it; it = it->ifa_next) {
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr, text, sizeof text);
    out.insert(text);
  }
  freeifaddrs(list);
  return out;
}

// One `ip` process for any number of changes: thousands of cameras would
// otherwise mean thousands of processes. The commands go through its standard
// input; nothing passes a shell. -force keeps it going past a failed line, the
// outcome is read back from the interface afterwards.
void RunIpBatch(const std::string& commands) {
  if (commands.empty()) return;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  // Built before fork: the child may only call async-signal-safe functions.
  const char* const argv[] = {"ip", "-force", "-batch", "-", nullptr};
  const char* const paths[] = {"/usr/bin/ip", "/usr/sbin/ip", "/bin/ip", "/sbin/ip"};
  const pid_t pid = fork();
  if (pid == 0) {
    // The simulator blocks and ignores signals for its own reasons; `ip`
    // starts with the defaults.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    dup2(fds[0], STDIN_FILENO);
    dup2(STDERR_FILENO, STDOUT_FILENO);  // the simulator's stdout carries its ready line only
    for (const char* path : paths) execv(path, const_cast<char* const*>(argv));
    _exit(127);
  }
  close(fds[0]);
  if (pid > 0) {
    for (size_t done = 0; done < commands.size();) {
      const ssize_t n = write(fds[1], commands.data() + done, commands.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  }
  close(fds[1]);
  if (pid > 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

std::string Commands(const char* verb, const std::vector<std::string>& ips, const std::string& interfaceName) {
  std::string out;
  for (const auto& ip : ips) out += std::string("address ") + verb + " " + ip + "/32 dev " + interfaceName + "\n";
  return out;
}

}  // namespace

HostAddresses::HostAddresses(std::string interfaceName) : interface_(std::move(interfaceName)) {}

HostAddresses::~HostAddresses() { ReleaseAll(); }

Error HostAddresses::Acquire(const std::vector<std::string>& ips) {
  if (if_nametoindex(interface_.c_str()) == 0) return Error("no network interface \"" + interface_ + "\"");
  const std::set<std::string> before = LocalAddresses();
  std::vector<std::string> wanted;
  for (const auto& ip : ips) {
    if (uses_[ip]++ == 0 && !before.contains(ip)) wanted.push_back(ip);
  }
  RunIpBatch(Commands("add", wanted, interface_));
  const std::set<std::string> after = LocalAddresses();
  std::string missing;
  for (const auto& ip : wanted) {
    if (after.contains(ip)) {
      added_.insert(ip);
    } else {
      missing += missing.empty() ? ip : ", " + ip;
    }
  }
  if (!missing.empty()) return Error("could not add to " + interface_ + ": " + missing);
  return {};
}

void HostAddresses::Release(const std::string& ip) {
  const auto it = uses_.find(ip);
  if (it == uses_.end() || --it->second > 0) return;
  uses_.erase(it);
  if (added_.erase(ip)) RunIpBatch(Commands("delete", {ip}, interface_));
}

void HostAddresses::ReleaseAll() {
  RunIpBatch(Commands("delete", {added_.begin(), added_.end()}, interface_));
  added_.clear();
  uses_.clear();
}

}  // namespace velvo::camsim
