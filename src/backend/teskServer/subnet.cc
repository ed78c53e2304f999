#include "backend/teskServer/subnet.h"

#include "platform/udpSocket.h"

namespace velvo::teskserver {

// Only IPv4 reaches these checks: the cameras answer with dotted decimal and
// the endpoints serve IPv4 interfaces, so an address in another form fails
// the parse and counts as not in the subnet.
Result<bool> isSameSubnet(std::string_view cameraIp, std::string_view interfaceNetmask,
                          std::string_view interfaceIp, std::string_view cameraNetmask) {
  uint32_t camera = 0, mask = 0, iface = 0;
  if (!platform::ParseIpv4(cameraIp, camera) || !platform::ParseIpv4(interfaceNetmask, mask) ||
      !platform::ParseIpv4(interfaceIp, iface)) {
    return {false, Error("invalid IP or netmask format")};
  }
  if ((camera & mask) != (iface & mask)) return {false, {}};
  auto same = CompareNetmasks(interfaceNetmask, cameraNetmask);
  return {same.err ? false : same.value, {}};
}

Result<bool> CompareNetmasks(std::string_view first, std::string_view second) {
  uint32_t a = 0, b = 0;
  if (!platform::ParseIpv4(first, a) || !platform::ParseIpv4(second, b)) {
    return {false, Error("invalid netmask format: " + std::string(first) + " or " + std::string(second))};
  }
  return {a == b, {}};
}

}  // namespace velvo::teskserver
