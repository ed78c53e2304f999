// Whether a host holds an address on a directly attached link: the test
// before addresses are handed out to cameras. The question goes to the link
// itself (Linux: one datagram to the address, whose resolution the kernel's
// neighbour table then shows, no privileges needed; Windows: an ARP request
// by SendARP), so it must only ever be asked for addresses on the subnet of
// one of the machine's own interfaces: the caller's to ensure.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace velvo::platform {

struct NeighbourLimits {
  size_t atOnce = 32;                       // addresses asked at the same time
  std::chrono::milliseconds wait{1500};     // how long each round waits for answers
};

// Per address, in order: true when a host answered for it (or the system
// already knew one there). Takes at most wait times the number of rounds of
// `atOnce` addresses.
std::vector<bool> ProbeNeighbours(const std::vector<std::string>& addresses, NeighbourLimits limits = {});

// Where the backend asks; tests hand in a made-up link.
using NeighbourProber = std::function<std::vector<bool>(const std::vector<std::string>&)>;

#ifndef _WIN32
// Linux's way, in parts a test can replace: the datagram that makes the
// kernel resolve an address, the neighbour table's text (as /proc/net/arp
// gives it), and the pause between two readings of it.
struct NeighbourSystem {
  std::function<void(const std::string& address)> nudge;
  std::function<std::string()> readTable;
  std::function<void(std::chrono::milliseconds)> sleep;
};
std::vector<bool> ProbeNeighboursWith(const std::vector<std::string>& addresses, const NeighbourSystem& system,
                                      NeighbourLimits limits);
// The addresses /proc/net/arp lists with a resolved hardware address.
std::vector<std::string> ResolvedNeighbours(const std::string& arpTable);
#endif

}  // namespace velvo::platform
