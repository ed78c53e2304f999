#include "platform/neighbours.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "platform/ipv4.h"

namespace velvo::platform {

namespace {

// ATF_COM and ATF_PERM of the kernel's ARP flags: resolved, or set by hand.
constexpr unsigned kResolved = 0x2 | 0x4;
// The discard service: a host that is there may ignore the datagram; only its
// answer to the kernel's resolution counts.
constexpr uint16_t kDiscardPort = 9;

}  // namespace

std::vector<std::string> ResolvedNeighbours(const std::string& arpTable) {
  std::vector<std::string> resolved;
  std::istringstream lines(arpTable);
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string ip, hwType, flags, hw;
    if (!(fields >> ip >> hwType >> flags >> hw)) continue;
    unsigned value = 0;
    try {
      value = static_cast<unsigned>(std::stoul(flags, nullptr, 16));
    } catch (...) {
      continue;
    }
    if ((value & kResolved) == 0 || hw == "00:00:00:00:00:00") continue;
    resolved.push_back(ip);
  }
  return resolved;
}

std::vector<bool> ProbeNeighboursWith(const std::vector<std::string>& addresses, const NeighbourSystem& system,
                                      NeighbourLimits limits) {
  std::vector<bool> held(addresses.size(), false);
  const size_t atOnce = std::max<size_t>(limits.atOnce, 1);
  const auto step = std::chrono::milliseconds(100);
  for (size_t first = 0; first < addresses.size(); first += atOnce) {
    const size_t end = std::min(addresses.size(), first + atOnce);
    for (size_t i = first; i < end; ++i) system.nudge(addresses[i]);
    for (std::chrono::milliseconds waited{0};; waited += step) {
      const auto table = ResolvedNeighbours(system.readTable());
      const std::set<std::string> known(table.begin(), table.end());
      bool all = true;
      for (size_t i = first; i < end; ++i) {
        if (known.count(addresses[i])) held[i] = true;
        all = all && held[i];
      }
      // A free address never answers: only a round in which every address
      // answered ends before its time.
      if (all || waited >= limits.wait) break;
      system.sleep(step);
    }
  }
  return held;
}

std::vector<bool> ProbeNeighbours(const std::vector<std::string>& addresses, NeighbourLimits limits) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  NeighbourSystem system{
      .nudge =
          [fd](const std::string& address) {
            uint32_t host = 0;
            if (fd < 0 || !ParseIpv4(address, host)) return;
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(kDiscardPort);
            to.sin_addr.s_addr = htonl(host);
            // A failure (no route, a full queue) leaves the address unresolved: free.
            (void)::sendto(fd, "", 0, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
          },
      .readTable =
          [] {
            std::ifstream file("/proc/net/arp");
            std::ostringstream text;
            text << file.rdbuf();
            return text.str();
          },
      .sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); },
  };
  auto held = ProbeNeighboursWith(addresses, system, limits);
  if (fd >= 0) ::close(fd);
  return held;
}

}  // namespace velvo::platform
