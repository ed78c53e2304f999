/*
 * Checks the digest against fixed SHA-512 results. It also checks that the credentials hash the
 * password digest before the nonce, and that the log carries only the nonce.
 */
#include "backend/tools/digests.h"

#include <gtest/gtest.h>

#include "support/testSupport.h"

namespace velvo::tools {
namespace {

TEST(Digests, MatchKnownSha512Values) {
  // sha512("admin:") and sha512("admin:secret"), from coreutils' sha512sum.
  EXPECT_EQ(calculateSHA512Digest("admin", "").value,
            "d373587b355f25862a0ae83b12290abc87860ed28017d16920a24ae87e4e1abb"
            "2583e69c855e461e6dbf5bb7b1fe398deb03da935bc512e58993bae7bf96b03c");
  EXPECT_EQ(calculateSHA512Digest("admin", "secret").value,
            "6431305b27b641801815c34600b11c9330d489e7d547806f7410b42e079e1d07"
            "38b4e65937851d2a7a7d7337ecb47f8c82d3cdcbcc8fd8872101b187442251bb");
  // A change of case in a single letter of the second part changes the whole digest.
  EXPECT_NE(calculateSHA512Digest("admin", "secret").value, calculateSHA512Digest("admin", "Secret").value);
}

TEST(Digests, CredentialsHashTheDigestThenTheNonce) {
  velvo::testing::CapturedLog log;
  const std::string digest = calculateSHA512Digest("admin", "secret").value;
  // GetCredentials takes the nonce first but hashes it second, so a swapped argument order inside
  // it would fail this comparison.
  EXPECT_EQ(GetCredentials("nonce-1", digest).value, calculateSHA512Digest(digest, "nonce-1").value);
  const auto records = log.Records();
  // Exactly one record: the call to calculateSHA512Digest above logs nothing on success.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["msg"], "GetCredentials");
  EXPECT_EQ(records[0]["level"], "ERROR");
  EXPECT_EQ(records[0]["nonce"], "nonce-1");
  EXPECT_EQ(records[0].dump().find(digest), std::string::npos) << "the password digest must not be logged";
}

}  // namespace
}  // namespace velvo::tools
