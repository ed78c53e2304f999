// The one encoder of the requests the program sends: compact JSON, members
// in record order, text escaped for safe embedding.
#pragma once

#include <functional>
#include <string>
#include <variant>

#include "backend/requests/broadcastMessage.h"
#include "backend/requests/ipChangeMessages.h"
#include "base/error.h"

namespace velvo::requests {

using Request = std::variant<teskfinder::BroadcastMessage, udpipchange::SetIpInit, udpipchange::SetIpFinish>;

// Fails with OP-06.
Result<std::string> MarshalMessage(const Request& request);

// The replaceable encoder, so tests can see what would go on the wire.
using Marshaler = std::function<Result<std::string>(const Request&)>;

}  // namespace velvo::requests
