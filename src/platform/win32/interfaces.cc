#include "platform/interfaces.h"

#include "platform/win32/prefixMask.h"
#include "platform/win32/win.h"

#include <iphlpapi.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace velvo::platform {
namespace {

std::string ipv4Mask(unsigned prefix) {
  if (prefix > 32) return {};
  const uint32_t mask = prefix == 0 ? 0 : ~uint32_t{0} << (32 - prefix);
  in_addr addr{};
  addr.s_addr = htonl(mask);
  char buf[INET_ADDRSTRLEN] = {};
  return inet_ntop(AF_INET, &addr, buf, sizeof buf) ? buf : "";
}

std::string ipv6Mask(unsigned prefix) {
  if (prefix > 128) return {};
  in6_addr addr{};
  for (unsigned i = 0; i < 16; ++i) {
    const unsigned bits = prefix > i * 8 ? std::min(prefix - i * 8, 8u) : 0;
    addr.s6_addr[i] = static_cast<unsigned char>(0xFF00u >> bits);
  }
  char buf[INET6_ADDRSTRLEN] = {};
  return inet_ntop(AF_INET6, &addr, buf, sizeof buf) ? buf : "";
}

// Fills address, netmask and the flags of `entry` from one unicast address;
// false for a family the backend has no use for.
bool describe(const SOCKADDR* sa, unsigned prefix, InterfaceAddress& entry) {
  char buf[INET6_ADDRSTRLEN] = {};
  if (sa->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf);
    entry.address = buf;
    entry.netmask = ipv4Mask(prefix);
    entry.ipv4 = true;
    entry.loopback = (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    return true;
  }
  if (sa->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
    if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) {
      // Written as the IPv4 address it stands for; the prefix counts the
      // 96 bits of the mapping too.
      inet_ntop(AF_INET, &in6->sin6_addr.s6_addr[12], buf, sizeof buf);
      entry.address = buf;
      entry.netmask = prefix >= 96 ? ipv4Mask(prefix - 96) : "";
      entry.ipv4 = true;
      entry.loopback = in6->sin6_addr.s6_addr[12] == 127;
      return true;
    }
    inet_ntop(AF_INET6, &in6->sin6_addr, buf, sizeof buf);
    entry.address = buf;
    entry.netmask = ipv6Mask(prefix);
    entry.ipv4 = false;
    entry.loopback = IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
    return true;
  }
  return false;
}

}  // namespace

std::string win32::PrefixToMask(bool ipv4, unsigned prefix) { return ipv4 ? ipv4Mask(prefix) : ipv6Mask(prefix); }

Result<std::vector<InterfaceAddress>> ListInterfaceAddresses() {
  constexpr ULONG kFlags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  // The list can grow between the call that sizes it and the one that fills
  // it (an adapter coming up), so the size is asked again a few times.
  ULONG size = 16 * 1024;
  std::vector<ULONGLONG> storage;  // 8-byte aligned, as the adapter records need
  ULONG rc = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 4 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
    storage.assign(size / sizeof(ULONGLONG) + 1, 0);
    size = static_cast<ULONG>(storage.size() * sizeof(ULONGLONG));
    rc = GetAdaptersAddresses(AF_UNSPEC, kFlags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(storage.data()),
                              &size);
  }
  if (rc == ERROR_NO_DATA) return {{}, {}};  // no adapter holds an address
  if (rc != NO_ERROR) return {{}, Error("GetAdaptersAddresses: " + win32::ErrorText(rc))};

  std::vector<InterfaceAddress> out;
  for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(storage.data()); adapter;
       adapter = adapter->Next) {
    const std::string name =
        adapter->FriendlyName && *adapter->FriendlyName ? win32::Narrow(adapter->FriendlyName) : adapter->AdapterName;
    for (const auto* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
      const SOCKADDR* sa = unicast->Address.lpSockaddr;
      if (!sa) continue;
      InterfaceAddress entry;
      entry.interfaceName = name;
      if (describe(sa, unicast->OnLinkPrefixLength, entry)) out.push_back(std::move(entry));
    }
  }
  return {std::move(out), {}};
}

}  // namespace velvo::platform
