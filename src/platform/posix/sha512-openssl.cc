#include <openssl/evp.h>

#include <stdexcept>

#include "platform/sha512.h"

namespace velvo::platform {

std::array<uint8_t, 64> Sha512(std::string_view data) {
  std::array<uint8_t, 64> digest{};
  unsigned int length = 0;
  // EVP_Digest only fails when the library cannot allocate; there is no
  // meaningful digest to return then.
  if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha512(), nullptr) != 1 ||
      length != digest.size()) {
    throw std::runtime_error("SHA-512 failed");
  }
  return digest;
}

}  // namespace velvo::platform
