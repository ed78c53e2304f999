/*
 * Fills a Services value with the real platform, tool and request functions and the real clock.
 * probeNeighbours is a lambda that forwards the address list to platform::ProbeNeighbours.
 */
#include "backend/services/services.h"

#include "backend/structs/structs.h"
#include "platform/process.h"

namespace velvo {

Services SystemServices() {
  return Services{
      .http = platform::HttpGet,
      .send = tools::SendBroadcastMessages,
      .marshal = requests::MarshalMessage,
      .interfaces = platform::ListInterfaceAddresses,
      .probeNeighbours = [](const std::vector<std::string>& addresses) { return platform::ProbeNeighbours(addresses); },
      .nowMillis = NowMillis,
      .openFolder = platform::OpenFolder,
      .runProgram = platform::RunProgram,
  };
}

}  // namespace velvo
