// IPv4 addresses as text.
#pragma once

#include <cstdint>
#include <string_view>

namespace velvo::platform {

// Strict dotted decimal: four numbers 0 to 255, no leading zeros, nothing
// before, between or after (no blanks, no NUL, no port). The same on every
// system, so an address that passes here means the same thing everywhere it
// is used: in a socket address, in a subnet test, in a URL.
bool ParseIpv4(std::string_view text, uint32_t& hostOrder);
inline bool IsIpv4(std::string_view text) {
  uint32_t ignored = 0;
  return ParseIpv4(text, ignored);
}

}  // namespace velvo::platform
