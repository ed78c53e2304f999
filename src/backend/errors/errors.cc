/*
 * Defines each coded error as one named Error object, plus the IP-change block error whose text is
 * built from its seconds. Matching goes by Error::Is, which the tests show compares identity, so a
 * copy of a constant matches it but a new Error with the same text does not.
 */
#include "backend/errors/errors.h"

namespace velvo {

std::string UserIpChangeBlockError::Message() const {
  // The seconds go into the text when the message is asked for, so 120 gives "U-IP-05: IP change
  // block (retry in 120 s)".
  return "U-IP-05: IP change block (retry in " + std::to_string(Seconds) + " s)";
}

Error MakeUserIpChangeBlockError(int64_t seconds) {
  // Held through its own ErrorValue subclass so callers can read Seconds back with
  // Error::As<UserIpChangeBlockError>.
  return Error(std::make_shared<UserIpChangeBlockError>(seconds));
}

namespace errors {
const Error DHCP02NoNonce{"DHCP-02: No nonce in SetIpInitAck"};
const Error DHCP03WrongVersion{"DHCP-03: Wrong version in SetIpInitAck"};
const Error DHCP06NoUniqueID{"DHCP-06: No unique id in SetIpInitAck"};
// Built anew for each call, unlike the constants, so its text carries the command and no shared
// constant exists to compare it with.
Error FW01RunWithSudo(const std::string& command) { return Error("FW-01: " + command); }
const Error FI01Marshal{"FI-01: Error when marshaling message"};
const Error HTTP01RequestFailed{"HTTP-01: Http request was not successful"};
const Error IP01NoValidIp{"IP-01: No valid ip address"};
const Error M01InterfacesRefreshed{"M-01: IP Interface list refreshed!"};
const Error M02SettingsImported{"M-02: Settings successfully imported!"};
const Error OP05MultipleInstances{"OP-05: Multiple instances of this application can not run in parallel"};
const Error OP06Marshal{"OP-06: Error marshaling the message"};
const Error ST02PathNotCreated{"ST-02: Settings path can not be created"};
const Error ST03NotMarshaled{"ST-03: Settings can not be marshaled"};
const Error ST04NotWritten{"ST-04: Settings can not be written"};
const Error UDP01Dial{"UDP-01: Error in UDP dial"};
const Error UDP02Write{"UDP-02: Error when writing UDP message"};
const Error UAC01AlreadyFound{"U-AC-01: User adds custom camera which is already found!"};
const Error UAC02NotReachable{"U-AC-02: User adds camera which is not reachable!"};
const Error UAC03Added{"U-AC-03: User adds camera successfully"};
const Error UAC04TechnicalError{"U-AC-04: User adds camera but technical error!"};
const Error UIP02WrongPassword{"U-IP-02: Wrong password!"};
const Error UIP03Done{"U-IP-03: IP change done"};
const Error UIP04Failure{"U-IP-04: IP change failure"};
}  // namespace errors

}  // namespace velvo
