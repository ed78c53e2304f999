// What the backend reaches outside the process: HTTP, the wire, the interface
// list, the link's neighbours, the clock, the file manager and the programs it runs. Start-up
// builds one Services value for the real machine (SystemServices) and hands
// it down; nothing below takes the real system as a default, so a test that
// builds its own value cannot reach the network by accident.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "backend/errors/errors.h"
#include "backend/requests/encoding.h"
#include "backend/tools/datagrams.h"
#include "platform/httpClient.h"
#include "platform/interfaces.h"
#include "platform/neighbours.h"

namespace velvo {

struct Services {
  platform::HttpGetter http;               // GET with one time limit for the exchange
  tools::Sender send;                      // one datagram from an interface to the cameras' port
  requests::Marshaler marshal;                // requests to their wire bytes
  platform::InterfaceLister interfaces;    // the machine's addresses and masks
  platform::NeighbourProber probeNeighbours;  // whether hosts hold addresses on an attached link
  std::function<int64_t()> nowMillis;      // wall clock in ms since the epoch: sightings' time stamps
  // (Web pages open through the shell, which knows whether a browser shows the page already.)
  std::function<Error(const std::string& folder)> openFolder;  // the file manager
  // Runs a program with an argument vector and waits; its standard output.
  std::function<Result<std::string>(const std::string& path, const std::vector<std::string>& args)> runProgram;
};

// The real machine. Only start-up calls this.
Services SystemServices();

}  // namespace velvo
