// The find request of one endpoint, broadcast on its interface.
#pragma once

#include <cstdint>
#include <string_view>

#include "backend/errors/errors.h"
#include "backend/requests/encoding.h"
#include "backend/tools/datagrams.h"

namespace velvo::teskfinder {

// FI-01 when the request cannot be encoded, else the sender's error.
Error Find(int64_t port, std::string_view interfaceIp, const tools::Sender& send, const requests::Marshaler& marshal);

}  // namespace velvo::teskfinder
