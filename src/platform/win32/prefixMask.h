// Windows reports an address's network as a prefix length; the backend works
// with masks written as addresses, as the other systems give them.
#pragma once

#include <string>

namespace velvo::platform::win32 {

// "255.255.240.0" for (true, 20), "ffff:ffff:ffff:ffff::" for (false, 64);
// "" for a length the family cannot have.
std::string PrefixToMask(bool ipv4, unsigned prefix);

}  // namespace velvo::platform::win32
