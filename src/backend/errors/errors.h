// The program's coded errors, built on base/error.h. Coded errors ("U-IP-02:
// Wrong password!") are the vocabulary between backend and page: the page picks its
// notice by the code, so each code's text is fixed here, once.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"

namespace velvo {

// The camera refused further IP-change attempts for a while.
class UserIpChangeBlockError : public ErrorValue {
 public:
  explicit UserIpChangeBlockError(int64_t seconds) : Seconds(seconds) {}
  std::string Message() const override;
  int64_t Seconds;
};
Error MakeUserIpChangeBlockError(int64_t seconds);

namespace errors {
// One constant per code. Callers compare with Error::Is.
extern const Error DHCP02NoNonce;           // "DHCP-02: No nonce in SetIpInitAck"
extern const Error DHCP03WrongVersion;      // "DHCP-03: Wrong version in SetIpInitAck"
extern const Error DHCP06NoUniqueID;        // "DHCP-06: No unique id in SetIpInitAck"
// The firewall could not be changed from here (no authentication agent, as
// in browser mode or without a desktop session): "FW-01: " and the exact
// command that does it in a terminal, which the page shows.
Error FW01RunWithSudo(const std::string& command);
extern const Error FI01Marshal;             // "FI-01: Error when marshaling message"
extern const Error HTTP01RequestFailed;     // "HTTP-01: Http request was not successful"
extern const Error IP01NoValidIp;           // "IP-01: No valid ip address"
extern const Error M01InterfacesRefreshed;  // "M-01: IP Interface list refreshed!"
extern const Error M02SettingsImported;     // "M-02: Settings successfully imported!"
extern const Error OP05MultipleInstances;   // "OP-05: Multiple instances of ..."
extern const Error OP06Marshal;             // "OP-06: Error marshaling the message"
extern const Error ST02PathNotCreated;      // "ST-02: Settings path can not be created"
extern const Error ST03NotMarshaled;        // "ST-03: Settings can not be marshaled"
extern const Error ST04NotWritten;          // "ST-04: Settings can not be written"
extern const Error UDP01Dial;               // "UDP-01: Error in UDP dial"
extern const Error UDP02Write;              // "UDP-02: Error when writing UDP message"
extern const Error UAC01AlreadyFound;       // "U-AC-01: ..."
extern const Error UAC02NotReachable;       // "U-AC-02: ..."
extern const Error UAC03Added;              // "U-AC-03: ..."
extern const Error UAC04TechnicalError;     // "U-AC-04: ..."
extern const Error UIP02WrongPassword;      // "U-IP-02: Wrong password!"
extern const Error UIP03Done;               // "U-IP-03: IP change done"
extern const Error UIP04Failure;            // "U-IP-04: IP change failure"
}  // namespace errors

}  // namespace velvo
