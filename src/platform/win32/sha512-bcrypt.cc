#include <windows.h>
#include <bcrypt.h>

#include <stdexcept>

#include "platform/sha512.h"

namespace velvo::platform {

std::array<uint8_t, 64> Sha512(std::string_view data) {
  std::array<uint8_t, 64> digest{};
  const NTSTATUS status = BCryptHash(BCRYPT_SHA512_ALG_HANDLE, nullptr, 0,
                                     reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())),
                                     static_cast<ULONG>(data.size()), digest.data(), static_cast<ULONG>(digest.size()));
  if (!BCRYPT_SUCCESS(status)) throw std::runtime_error("SHA-512 failed");
  return digest;
}

}  // namespace velvo::platform
