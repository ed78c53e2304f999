// Which addresses of a planned range a host already holds, before a batch
// hands them out to cameras. Only addresses on the subnet of one of the
// machine's enabled IPv4 interfaces are asked on the link (the link is the
// only place an answer can come from; nothing is sent beyond it); the
// machine's own addresses are held without asking.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "backend/errors/errors.h"
#include "backend/services/services.h"

namespace velvo::addressprobe {

// At most this many addresses per call: the probe's time grows with them.
inline constexpr size_t kMaxAddresses = 256;

struct AddressUse {
  std::vector<std::string> inUse;      // held by this machine or by a host on the link
  std::vector<std::string> unchecked;  // on no subnet of this machine's: not asked
};

// `addresses` must be dotted-decimal IPv4 texts; anything else, or more than
// kMaxAddresses, is an error and nothing is asked.
Result<AddressUse> AddressesInUse(const std::vector<std::string>& addresses, const Services& services);

}  // namespace velvo::addressprobe
