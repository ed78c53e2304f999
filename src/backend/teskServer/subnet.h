// Whether a camera lies in the subnet of the interface that heard it: its
// address in the interface's network, and the very same netmask.
#pragma once

#include <string_view>

#include "backend/errors/errors.h"

namespace velvo::teskserver {

Result<bool> isSameSubnet(std::string_view cameraIp, std::string_view interfaceNetmask,
                          std::string_view interfaceIp, std::string_view cameraNetmask);
Result<bool> CompareNetmasks(std::string_view first, std::string_view second);

}  // namespace velvo::teskserver
