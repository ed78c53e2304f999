/*
 * Checks Sha512 against known digests, from the empty message to a million bytes, and checks that
 * threads hashing at once all get the same digest, compared as hex text.
 */
#include "platform/sha512.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace velvo::platform {
namespace {

// Two lower-case characters a byte, high nibble first; a failed result becomes "error: " and its
// message, which never equals a digest.
std::string hex(const Result<std::array<uint8_t, 64>>& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  if (digest.err) return "error: " + digest.err.Message();
  std::string out;
  for (uint8_t b : digest.value) {
    // For example 0xcf gives kHex[12], 'c', then kHex[15], 'f'.
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out;
}

// Test vectors of FIPS 180-4 (the NIST examples) and the empty message.
TEST(WindowsSha512, MatchesTheStandardsVectors) {
  const std::pair<std::string, const char*> cases[] = {
      {"", "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
           "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
      {"abc", "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
              "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
       "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
      {std::string(1000000, 'a'), "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973eb"
                                  "de0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b"},
  };
  // A failure names the message's length rather than the message, which may be a million bytes.
  for (const auto& [message, want] : cases) EXPECT_EQ(hex(Sha512(message)), want) << message.size() << " bytes";
}

TEST(WindowsSha512, ThreadsMayHashAtOnce) {
  const std::string want = hex(Sha512("abc"));
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      // Four threads of 200 calls, 800 in all, share the one provider; an error also counts as
      // wrong, since its text differs from want.
      for (int i = 0; i < 200; ++i) wrong += hex(Sha512("abc")) != want;
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace velvo::platform
