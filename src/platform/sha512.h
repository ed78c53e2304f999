// SHA-512 (FIPS 180-4) from the system's cryptography library.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/error.h"

namespace velvo::platform {

// Fails only when the library cannot work (no memory, a broken provider); the
// caller reports that instead of using a digest it does not have.
Result<std::array<uint8_t, 64>> Sha512(std::string_view data);

}  // namespace velvo::platform
