#include "platform/neighbours.h"

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/ipv4.h"

namespace velvo::platform {

// SendARP asks the link itself and waits for the answer (about three seconds
// for an address nobody holds); `atOnce` threads ask side by side. Its own
// time-out stands for `wait`.
std::vector<bool> ProbeNeighbours(const std::vector<std::string>& addresses, NeighbourLimits limits) {
  std::vector<char> held(addresses.size(), 0);
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t i = next++; i < addresses.size(); i = next++) {
      uint32_t host = 0;
      if (!ParseIpv4(addresses[i], host)) continue;
      ULONG mac[2] = {0, 0};
      ULONG length = 6;
      held[i] = SendARP(htonl(host), 0, mac, &length) == NO_ERROR && length > 0;
    }
  };
  std::vector<std::thread> workers;
  const size_t count = std::min(std::max<size_t>(limits.atOnce, 1), addresses.size());
  for (size_t w = 0; w < count; ++w) workers.emplace_back(work);
  for (auto& t : workers) t.join();
  return {held.begin(), held.end()};
}

}  // namespace velvo::platform
