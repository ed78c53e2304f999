// Encoding of the discovery requests and the digests of the IP change.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "backend/errors/errors.h"
#include "backend/teskFinder/broadcastMessage.h"
#include "backend/udpIPChange/messages.h"

namespace velvo::tools {

using Request = std::variant<teskfinder::BroadcastMessage, udpipchange::SetIpInit, udpipchange::SetIpFinish>;

// The one encoder for requests: compact JSON, members in record order, text
// escaped for safe embedding. Fails with OP-06.
Result<std::string> MarshalMessage(const Request& request);

// SHA-512 over "first:second", as 128 lower-case hex digits.
std::string calculateSHA512Digest(std::string_view first, std::string_view second);

// The credentials of the second IP-change step: the digest over the password
// digest and the camera's nonce. The password digest never reaches the log.
std::string GetCredentials(std::string_view nonce, std::string_view passwordDigest);

}  // namespace velvo::tools
