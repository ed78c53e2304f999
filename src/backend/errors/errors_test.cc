/*
 * Pins the exact text of each coded error and the "Error: ...\n" form that ErrorDetail gives. It
 * also pins identity-based matching, the block error's typed seconds, and that a wrapped error
 * prints only its outer message.
 */
#include "backend/errors/errors.h"

#include <gtest/gtest.h>

namespace velvo {
namespace {

TEST(CodedErrors, EachCodeCarriesItsExactText) {
  const std::pair<const Error*, const char*> cases[] = {
      {&errors::DHCP02NoNonce, "DHCP-02: No nonce in SetIpInitAck"},
      {&errors::DHCP03WrongVersion, "DHCP-03: Wrong version in SetIpInitAck"},
      {&errors::DHCP06NoUniqueID, "DHCP-06: No unique id in SetIpInitAck"},
      {&errors::FI01Marshal, "FI-01: Error when marshaling message"},
      {&errors::HTTP01RequestFailed, "HTTP-01: Http request was not successful"},
      {&errors::IP01NoValidIp, "IP-01: No valid ip address"},
      {&errors::M01InterfacesRefreshed, "M-01: IP Interface list refreshed!"},
      {&errors::M02SettingsImported, "M-02: Settings successfully imported!"},
      {&errors::OP05MultipleInstances, "OP-05: Multiple instances of this application can not run in parallel"},
      {&errors::OP06Marshal, "OP-06: Error marshaling the message"},
      {&errors::ST02PathNotCreated, "ST-02: Settings path can not be created"},
      {&errors::ST03NotMarshaled, "ST-03: Settings can not be marshaled"},
      {&errors::ST04NotWritten, "ST-04: Settings can not be written"},
      {&errors::UDP01Dial, "UDP-01: Error in UDP dial"},
      {&errors::UDP02Write, "UDP-02: Error when writing UDP message"},
      {&errors::UAC01AlreadyFound, "U-AC-01: User adds custom camera which is already found!"},
      {&errors::UAC02NotReachable, "U-AC-02: User adds camera which is not reachable!"},
      {&errors::UAC03Added, "U-AC-03: User adds camera successfully"},
      {&errors::UAC04TechnicalError, "U-AC-04: User adds camera but technical error!"},
      {&errors::UIP02WrongPassword, "U-IP-02: Wrong password!"},
      {&errors::UIP03Done, "U-IP-03: IP change done"},
      {&errors::UIP04Failure, "U-IP-04: IP change failure"},
  };
  for (const auto& [err, text] : cases) {
    EXPECT_EQ(err->Message(), text);
    // ErrorDetail puts "Error: " before the message and a newline after it.
    EXPECT_EQ(ErrorDetail(*err), std::string("Error: ") + text + "\n");
  }
}

TEST(CodedErrors, IdentityIsTheConstantNotTheText) {
  const Error copy = errors::UIP02WrongPassword;
  // A copy keeps the identity of the constant it was copied from.
  EXPECT_TRUE(copy.Is(errors::UIP02WrongPassword));
  // Same text, different object: Is compares identity, not message.
  EXPECT_FALSE(Error("U-IP-02: Wrong password!").Is(errors::UIP02WrongPassword));
  // Two empty Errors never match, and an empty Error converts to false, which the "if (Error err =
  // ...)" checks elsewhere rely on.
  EXPECT_FALSE(Error().Is(Error()));
  EXPECT_FALSE(static_cast<bool>(Error()));
}

TEST(CodedErrors, BlockErrorFormsItsTextFromSeconds) {
  const Error err = MakeUserIpChangeBlockError(120);
  EXPECT_EQ(ErrorDetail(err), "Error: U-IP-05: IP change block (retry in 120 s)\n");
  // As gives the typed value for the matching class and nullptr for any other, as the UIP04Failure
  // check shows.
  ASSERT_NE(err.As<UserIpChangeBlockError>(), nullptr);
  EXPECT_EQ(err.As<UserIpChangeBlockError>()->Seconds, 120);
  EXPECT_EQ(errors::UIP04Failure.As<UserIpChangeBlockError>(), nullptr);
}

TEST(CodedErrors, WrappedErrorPrintsOnlyItsOuterMessage) {
  const Error inner("disk full");
  // Wrap keeps the inner error reachable through Cause while only the outer text is printed, so
  // the outer text must itself carry the inner detail.
  const Error outer = Error::Wrap("failed to create log directory /x: disk full", inner);
  EXPECT_EQ(ErrorDetail(outer), "Error: failed to create log directory /x: disk full\n");
  ASSERT_NE(outer.Cause(), nullptr);
  EXPECT_TRUE(outer.Cause()->Is(inner));
}

}  // namespace
}  // namespace velvo
