/*
 * Parses strict dotted-decimal IPv4 text into a host-order number, shifting each part into the low
 * byte.
 */
#include "platform/ipv4.h"

namespace velvo::platform {

bool ParseIpv4(std::string_view s, uint32_t& hostOrder) {
  uint32_t address = 0;
  size_t i = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i >= s.size() || s[i] != '.') return false;
      ++i;
    }
    const size_t start = i;
    uint32_t value = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 3) value = value * 10 + uint32_t(s[i++] - '0');
    const size_t length = i - start;
    if (length == 0 || value > 255 || (length > 1 && s[start] == '0')) return false;
    address = (address << 8) | value;
  }
  if (i != s.size()) return false;
  hostOrder = address;
  return true;
}

}  // namespace velvo::platform
