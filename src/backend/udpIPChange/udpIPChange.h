// The two-step IP change. The user's request stores the password digest and
// broadcasts a SetIpInit on every interface; the camera's SetIpInitAck brings
// a nonce, answered with a SetIpFinish carrying the new configuration and the
// credentials; the camera's SetIpFinishAck becomes the coded result.
//
// Thread safety: the user's request and the listeners of every endpoint use
// the tables at once; one lock (tablesMutex_) guards both.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "backend/errors/errors.h"
#include "backend/requests/encoding.h"
#include "backend/requests/ipChangeMessages.h"
#include "backend/tools/datagrams.h"

namespace velvo::udpipchange {

// The user's IP change as the page asks for it. Built once where the page's
// arguments arrive and passed whole: seven values, five of them texts, are
// too easy to swap in a parameter list.
struct IpChangeRequest {
  std::string SerialNumber;
  std::string UniqueID;
  std::string Ip;
  std::string Netmask;
  std::string Gateway;
  std::string Password;  // only its digest is kept, and never logged
  bool DHCP = false;
};

class IpChange {
 public:
  IpChange(tools::Sender send, requests::Marshaler marshal);

  // The digest lives here, in memory, for one answer; it is never logged.
  void SetPasswordHash(std::string_view uniqueId, std::string_view digest);
  std::string GetPasswordHash(std::string_view uniqueId);
  void ResetPasswordHash(std::string_view uniqueId);

  // First step, for one interface endpoint: prepare the SetIpFinish and
  // broadcast the SetIpInit.
  Error ChangeIpUsingFinder(int64_t port, std::string_view interfaceIp, const IpChangeRequest& request);

  // A camera's SetIpInitAck, received by the endpoint of `interfaceIp`.
  Error HandleSetIpInitAck(const nlohmann::ordered_json& answer, std::string_view interfaceIp);

  // The prepared second request for an interface and camera, if any.
  std::optional<SetIpFinish> PendingFinish(std::string_view interfaceIp, std::string_view uniqueId);

 private:
  const tools::Sender send_;
  const requests::Marshaler marshal_;
  std::mutex tablesMutex_;  // guards the two tables
  std::map<std::string, std::string, std::less<>> passwordHashes_;  // "ph-" + unique ID -> digest, until used
  std::map<std::string, SetIpFinish, std::less<>> pendingFinish_;   // interface + "-" + unique ID
};

// The camera's verdict in a SetIpFinishAck, as the coded result for the user.
Error HandleSetIpFinishAck(const nlohmann::ordered_json& answer);

}  // namespace velvo::udpipchange
