/*
 * Joins two texts with a colon, hashes them with the platform SHA-512, and writes each of the 64
 * result bytes as two lower-case hex digits. GetCredentials applies this to the password digest
 * first and the nonce second.
 */
#include "backend/tools/digests.h"

#include <cstdint>

#include "base/logging.h"
#include "platform/sha512.h"

namespace velvo::tools {

Result<std::string> calculateSHA512Digest(std::string_view first, std::string_view second) {
  std::string input;
  input.reserve(first.size() + 1 + second.size());
  input.append(first).append(":").append(second);
  auto digest = platform::Sha512(input);
  if (digest.err) {
    logging::Error("  -> Error calculating the digest", "error", digest.err);
    return {{}, digest.err};
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(128);
  for (uint8_t byte : digest.value) {
    // High nibble first: byte 0xA7 becomes 'a' then '7'.
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0xF];
  }
  return {std::move(hex), {}};
}

Result<std::string> GetCredentials(std::string_view nonce, std::string_view passwordDigest) {
  logging::Error("GetCredentials", "nonce", nonce);
  return calculateSHA512Digest(passwordDigest, nonce);
}

}  // namespace velvo::tools
