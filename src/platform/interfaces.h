// The machine's interface addresses, as the system reports them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"

namespace velvo::platform {

struct InterfaceAddress {
  std::string interfaceName;
  std::string address;  // dotted decimal for IPv4 (also for an IPv4-mapped IPv6 address), else IPv6 text
  std::string netmask;  // the mask written as an address; "" when the system reports none
  bool ipv4 = false;
  bool loopback = false;  // a loopback address (127.0.0.0/8, ::1)
};

// Every address of every interface, in the system's order.
Result<std::vector<InterfaceAddress>> ListInterfaceAddresses();

// Where the backend gets the list from; tests hand in a made-up machine.
using InterfaceLister = std::function<Result<std::vector<InterfaceAddress>>()>;

}  // namespace velvo::platform
