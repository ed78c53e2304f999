// The digests of the IP change.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace velvo::tools {

// SHA-512 over "first:second", as 128 lower-case hex digits.
Result<std::string> calculateSHA512Digest(std::string_view first, std::string_view second);

// The credentials of the second IP-change step: the digest over the password
// digest and the camera's nonce. The password digest never reaches the log.
Result<std::string> GetCredentials(std::string_view nonce, std::string_view passwordDigest);

}  // namespace velvo::tools
