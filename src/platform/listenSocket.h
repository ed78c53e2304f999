// Options for a TCP socket that is to listen (browser mode's server), set
// before it binds.
#pragma once

#include <cstdint>

namespace velvo::platform {

// The port can be bound again as soon as the program has ended (connections
// still closing do not hold it), but no other live socket can share it, so
// no other program can take the connections meant for this one: on Windows
// SO_EXCLUSIVEADDRUSE alone (SO_REUSEADDR there lets any program bind a port
// in use); elsewhere SO_REUSEADDR, never SO_REUSEPORT. `socket` is the
// system's handle (a SOCKET on Windows, a descriptor elsewhere).
void SetListenSocketOptions(std::uintptr_t socket);

}  // namespace velvo::platform
