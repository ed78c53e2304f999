#include "platform/listenSocket.h"

#include "platform/win32/win.h"

namespace velvo::platform {

void SetListenSocketOptions(std::uintptr_t socket) {
  // Windows allows a port left in TIME_WAIT to be bound again with this option too.
  const BOOL yes = TRUE;
  setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
             sizeof yes);
}

}  // namespace velvo::platform
