// Encoding of the discovery requests and the digests of the IP change.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "backend/errors/errors.h"
#include "backend/teskFinder/broadcastMessage.h"
#include "backend/udpIPChange/messages.h"
#include "platform/interfaces.h"

namespace velvo::tools {

using Request = std::variant<teskfinder::BroadcastMessage, udpipchange::SetIpInit, udpipchange::SetIpFinish>;

// The one encoder for requests: compact JSON, members in record order, text
// escaped for safe embedding. Fails with OP-06.
Result<std::string> MarshalMessage(const Request& request);

// SHA-512 over "first:second", as 128 lower-case hex digits.
Result<std::string> calculateSHA512Digest(std::string_view first, std::string_view second);

// The credentials of the second IP-change step: the digest over the password
// digest and the camera's nonce. The password digest never reaches the log.
Result<std::string> GetCredentials(std::string_view nonce, std::string_view passwordDigest);

// Requests go to the limited broadcast address at the cameras' port.
inline constexpr const char* kBroadcastAddress = "255.255.255.255";
inline constexpr int64_t kCameraPort = 5056;

// One datagram from the interface address to 255.255.255.255:port.
Error SendBroadcastMessages(std::string_view interfaceIp, std::string_view data, int64_t port);
// One datagram from localIp to remoteIp:port on a fresh socket. UDP-01 when
// the socket cannot be opened or connected, UDP-02 when the write fails.
Error SendBroadcastMessage(std::string_view localIp, std::string_view remoteIp, std::string_view data, int64_t port);

// The replaceable pieces of the request path, so tests can see what would go
// on the wire without a network.
using Sender = std::function<Error(std::string_view interfaceIp, std::string_view data, int64_t port)>;
using Marshaler = std::function<Result<std::string>(const Request&)>;

// The netmask of the interface holding `ip` ("255.255.255.0"), or "".
std::string GetInterfaceNetmask(std::string_view ip, const platform::InterfaceLister& lister);

}  // namespace velvo::tools
