// Socket options of a discovery endpoint, set on the bound socket.
#pragma once

#include "platform/udpSocket.h"

namespace velvo::syscallsocket {

// Asked for on every endpoint: a camera burst (thousands of answers within
// milliseconds) overflows the system's default buffer.
inline constexpr int kReceiveBufferBytes = 4 * 1024 * 1024;

void SysCallWrapper(platform::SocketHandle handle);
// SO_REUSEADDR and SO_BROADCAST, then the receive buffer; failures are ignored.
void SysCall(platform::SocketHandle handle);

}  // namespace velvo::syscallsocket
