// SHA-512 (FIPS 180-4) from the system's cryptography library.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace velvo::platform {

std::array<uint8_t, 64> Sha512(std::string_view data);

}  // namespace velvo::platform
