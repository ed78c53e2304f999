#include "platform/sha512.h"

#include "platform/win32/win.h"

#include <bcrypt.h>

#include <algorithm>

namespace velvo::platform {
namespace {

// The provider is opened once and kept: opening it is the costly part, and
// one provider handle may make hash objects on any number of threads. (The
// ready-made BCRYPT_SHA512_ALG_HANDLE would save this, but needs Windows 10.)
BCRYPT_ALG_HANDLE sha512Provider() {
  static const BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA512_ALGORITHM, nullptr, 0))) h = nullptr;
    return h;
  }();
  return provider;
}

}  // namespace

Result<std::array<uint8_t, 64>> Sha512(std::string_view data) {
  Result<std::array<uint8_t, 64>> out;
  auto& digest = out.value;
  const BCRYPT_ALG_HANDLE provider = sha512Provider();
  // Only a system without its cryptography provider, or out of memory, fails.
  if (!provider) {
    out.err = Error("SHA-512 failed: no SHA-512 provider");
    return out;
  }
  BCRYPT_HASH_HANDLE hash = nullptr;
  NTSTATUS status = BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0);
  // BCryptHashData takes at most 4 GiB a call.
  while (BCRYPT_SUCCESS(status) && !data.empty()) {
    const ULONG chunk = static_cast<ULONG>(std::min<size_t>(data.size(), 0x80000000u));
    status = BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())), chunk, 0);
    data.remove_prefix(chunk);
  }
  if (BCRYPT_SUCCESS(status)) status = BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
  if (hash) BCryptDestroyHash(hash);
  if (!BCRYPT_SUCCESS(status)) out.err = Error("SHA-512 failed");
  return out;
}

}  // namespace velvo::platform
