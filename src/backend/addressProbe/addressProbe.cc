/*
 * Sorts planned IPv4 addresses into those already held and those that cannot be checked. It parses
 * every input first, then reads the machine's interfaces to collect its own addresses and the
 * subnets of its non-loopback IPv4 interfaces. Own addresses count as held at once, addresses off
 * every subnet go to unchecked, and on-link ones are gathered without duplicates for a single
 * neighbour probe.
 */
#include "backend/addressProbe/addressProbe.h"

#include <algorithm>

#include "base/logging.h"
#include "platform/ipv4.h"

namespace velvo::addressprobe {

namespace {

struct Subnet {
  uint32_t network = 0;
  uint32_t mask = 0;
};

}  // namespace

// Every text is parsed before interfaces are read or anything is probed, so an over-long list or
// one bad address returns an error with nothing asked.
Result<AddressUse> AddressesInUse(const std::vector<std::string>& addresses, const Services& services) {
  if (addresses.size() > kMaxAddresses) {
    return {{}, Error("at most " + std::to_string(kMaxAddresses) + " addresses may be probed at once")};
  }
  std::vector<uint32_t> hosts;
  for (const auto& a : addresses) {
    uint32_t host = 0;
    if (!platform::ParseIpv4(a, host)) return {{}, Error("not an IPv4 address: " + a)};
    hosts.push_back(host);
  }
  std::vector<uint32_t> own;
  std::vector<Subnet> subnets;
  // With no interfaces service, own and subnets stay empty and every address ends up unchecked.
  if (services.interfaces) {
    auto list = services.interfaces();
    // A listing error is only logged; whatever entries came back are still used.
    if (list.err) logging::Warn("Address probe: interfaces unknown", "error", list.err.Message());
    for (const auto& i : list.value) {
      uint32_t ip = 0, mask = 0;
      if (!i.ipv4 || i.loopback || !platform::ParseIpv4(i.address, ip)) continue;
      own.push_back(ip);
      // A host route (/32) or an unknown mask gives no link to ask on.
      if (!platform::ParseIpv4(i.netmask, mask) || mask == 0xffffffffu) continue;
      subnets.push_back({ip & mask, mask});
    }
  }
  AddressUse use;
  std::vector<std::string> ask;
  for (size_t i = 0; i < hosts.size(); ++i) {
    const uint32_t h = hosts[i];
    if (std::find(own.begin(), own.end(), h) != own.end()) {
      use.inUse.push_back(addresses[i]);
      continue;
    }
    // The network and broadcast addresses of a subnet are nobody's to hold.
    const bool onLink = std::any_of(subnets.begin(), subnets.end(), [h](const Subnet& s) {
      return (h & s.mask) == s.network && h != s.network && h != (s.network | ~s.mask);
    });
    if (onLink && std::find(ask.begin(), ask.end(), addresses[i]) == ask.end()) ask.push_back(addresses[i]);
    if (!onLink) use.unchecked.push_back(addresses[i]);
  }
  // One call covers the whole deduplicated list, and held[i] answers ask[i]. With no probe
  // service, the on-link addresses are reported as unchecked.
  if (!ask.empty() && services.probeNeighbours) {
    const auto held = services.probeNeighbours(ask);
    for (size_t i = 0; i < ask.size() && i < held.size(); ++i) {
      if (held[i]) use.inUse.push_back(ask[i]);
    }
  } else if (!ask.empty()) {
    use.unchecked.insert(use.unchecked.end(), ask.begin(), ask.end());
  }
  return {use, {}};
}

}  // namespace velvo::addressprobe
