/*
 * Sets SO_REUSEADDR, so a listening socket can bind again while earlier connections on the address
 * are still closing; a failure is ignored.
 */
#include "platform/listenSocket.h"

#include <sys/socket.h>

namespace velvo::platform {

void SetListenSocketOptions(std::uintptr_t socket) {
  const int yes = 1;
  setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

}  // namespace velvo::platform
