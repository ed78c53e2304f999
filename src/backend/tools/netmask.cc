/*
 * Compares the parsed 32-bit value of the wanted address with each IPv4 entry from the lister and
 * returns the netmask text of the first match. An unparsable address, a lister error or no match
 * give an empty string.
 */
#include "backend/tools/netmask.h"

#include <cstdint>

#include "platform/ipv4.h"

namespace velvo::tools {

std::string GetInterfaceNetmask(std::string_view ip, const platform::InterfaceLister& lister) {
  uint32_t wanted = 0;
  if (!platform::ParseIpv4(ip, wanted)) return {};
  auto list = lister();
  if (list.err) return {};
  for (const auto& entry : list.value) {
    uint32_t have = 0;
    if (!entry.ipv4 || entry.netmask.empty() || !platform::ParseIpv4(entry.address, have)) continue;
    if (have == wanted) return entry.netmask;
  }
  return {};
}

}  // namespace velvo::tools
