/*
 * Hashes data in one call through OpenSSL's EVP interface. The result is an error unless
 * EVP_Digest succeeds and exactly 64 bytes came back.
 */
#include <openssl/evp.h>

#include "platform/sha512.h"

namespace velvo::platform {

Result<std::array<uint8_t, 64>> Sha512(std::string_view data) {
  Result<std::array<uint8_t, 64>> out;
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), out.value.data(), &length, EVP_sha512(), nullptr) != 1 ||
      length != out.value.size()) {
    out.err = Error("SHA-512 failed");
  }
  return out;
}

}  // namespace velvo::platform
