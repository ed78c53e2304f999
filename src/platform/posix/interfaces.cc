/*
 * Lists every IPv4 and IPv6 address of the host's network interfaces from getifaddrs, with
 * interface name, netmask and loopback flag. addressText turns each socket address into text and
 * sorts it as IPv4 or not, showing an IPv4-mapped IPv6 address in its IPv4 form. Entries without
 * an address or of another family are skipped.
 */
#include "platform/interfaces.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

namespace velvo::platform {
namespace {

// Text of an address; sets ipv4 for an IPv4 or IPv4-mapped IPv6 address.
std::string addressText(const sockaddr* sa, bool& ipv4, bool& loopback) {
  char buf[INET6_ADDRSTRLEN] = {};
  if (sa->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf);
    ipv4 = true;
    // ntohl puts the first octet in the top byte; an octet of 127 is the IPv4 loopback block.
    loopback = (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    return buf;
  }
  if (sa->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
    if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) {
      inet_ntop(AF_INET, &in6->sin6_addr.s6_addr[12], buf, sizeof buf);
      ipv4 = true;
      // The mapped IPv4 address is the last four bytes, with s6_addr[12] as its first octet.
      loopback = in6->sin6_addr.s6_addr[12] == 127;
      return buf;
    }
    inet_ntop(AF_INET6, &in6->sin6_addr, buf, sizeof buf);
    ipv4 = false;
    loopback = IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
    return buf;
  }
  // Any other family gives empty text and leaves both flags unchanged.
  return {};
}

}  // namespace

Result<std::vector<InterfaceAddress>> ListInterfaceAddresses() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {{}, Error(std::string("getifaddrs: ") + std::strerror(errno))};
  std::vector<InterfaceAddress> out;
  for (const ifaddrs* ifa = list; ifa; ifa = ifa->ifa_next) {
    if (!ifa->ifa_addr || (ifa->ifa_addr->sa_family != AF_INET && ifa->ifa_addr->sa_family != AF_INET6)) continue;
    InterfaceAddress entry;
    entry.interfaceName = ifa->ifa_name ? ifa->ifa_name : "";
    entry.address = addressText(ifa->ifa_addr, entry.ipv4, entry.loopback);
    if (ifa->ifa_netmask) {
      bool maskIpv4 = false, maskLoopback = false;
      // The kernel leaves the family of a netmask unset at times; it is the address's.
      sockaddr_storage mask{};
      // Zeroed storage gets only as many bytes as the address family's structure, so addressText
      // reads the mask as that family.
      std::memcpy(&mask, ifa->ifa_netmask,
                  ifa->ifa_addr->sa_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
      mask.ss_family = ifa->ifa_addr->sa_family;
      entry.netmask = addressText(reinterpret_cast<const sockaddr*>(&mask), maskIpv4, maskLoopback);
    }
    out.push_back(std::move(entry));
  }
  freeifaddrs(list);
  return {std::move(out), {}};
}

}  // namespace velvo::platform
