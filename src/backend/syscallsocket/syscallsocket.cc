/*
 * Sets a discovery socket's options: address reuse and broadcast, then a 4 MiB receive buffer,
 * logging which platform branch ran and the size granted beside the size requested.
 */
#include "backend/syscallsocket/syscallsocket.h"

#include "base/logging.h"

namespace velvo::syscallsocket {

void SysCallWrapper(platform::SocketHandle handle) {
  logging::Debug("Syscall runs");
  SysCall(handle);
}

void SysCall(platform::SocketHandle handle) {
#ifdef _WIN32
  logging::Info("Syscall - windows");
#else
  logging::Info("Syscall - linux");
#endif
  (void)platform::EnableReuseAndBroadcast(handle);
  const int granted = platform::RequestReceiveBuffer(handle, kReceiveBufferBytes);
  logging::Info("Receive buffer", "requested", kReceiveBufferBytes, "granted", granted);
}

}  // namespace velvo::syscallsocket
