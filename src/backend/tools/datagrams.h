// Sending the requests: one datagram each, to the cameras' port.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "base/error.h"

namespace velvo::tools {

// Requests go to the limited broadcast address at the cameras' port.
inline constexpr const char* kBroadcastAddress = "255.255.255.255";
inline constexpr int64_t kCameraPort = 5056;

// One datagram from the interface address to 255.255.255.255:port.
Error SendBroadcastMessages(std::string_view interfaceIp, std::string_view data, int64_t port);
// One datagram from localIp to remoteIp:port on a fresh socket. UDP-01 when
// the socket cannot be opened or connected, UDP-02 when the write fails.
Error SendBroadcastMessage(std::string_view localIp, std::string_view remoteIp, std::string_view data, int64_t port);

// The replaceable sender, so tests can see what would go on the wire without
// a network.
using Sender = std::function<Error(std::string_view interfaceIp, std::string_view data, int64_t port)>;

}  // namespace velvo::tools
