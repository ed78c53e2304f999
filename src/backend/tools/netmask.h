// The netmask of an interface, by its address.
#pragma once

#include <string>
#include <string_view>

#include "platform/interfaces.h"

namespace velvo::tools {

// The netmask of the interface holding `ip` ("255.255.255.0"), or "".
std::string GetInterfaceNetmask(std::string_view ip, const platform::InterfaceLister& lister);

}  // namespace velvo::tools
