// Lends the cameras' addresses to a network interface while the simulator
// runs, so each camera answers from its own address and serves HTTP on it.
// This changes the host's configuration: it is meant for the network
// namespaces of tests, never for a machine's real interfaces.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "backend/errors/errors.h"

namespace velvo::camsim {

class HostAddresses {
 public:
  explicit HostAddresses(std::string interfaceName);
  ~HostAddresses();  // gives back what it added
  HostAddresses(const HostAddresses&) = delete;
  HostAddresses& operator=(const HostAddresses&) = delete;

  // Counts one use of each address and adds those the host lacks, as /32 on
  // the interface. An address the host already had is used but never removed.
  Error Acquire(const std::vector<std::string>& ips);
  // Ends one use; the last use of an address this object added removes it.
  void Release(const std::string& ip);
  void ReleaseAll();

 private:
  std::string interface_;
  std::map<std::string, int> uses_;
  std::set<std::string> added_;
};

}  // namespace velvo::camsim
