// Discovery and the IP change over the endpoints of every enabled interface:
// what the window program's controller and the command line share. The
// endpoints merge every answer into the store; the IP change's verdicts, like
// every endpoint's failures, reach the error sink given to Build.
//
// Thread safety: every method may be called from any thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backend/interfaces/interfaces.h"
#include "backend/services/services.h"
#include "backend/udpIPChange/udpIPChange.h"

namespace velvo::settings {
class Store;
}

namespace velvo::app {

class Discovery {
 public:
  using ErrorSink = std::function<void(const Error&)>;

  // `commandLine`: see teskserver::HandlerDependencies.
  Discovery(settings::Store& store, Services services, bool commandLine = false);
  ~Discovery();

  // (Re)builds the endpoints for the machine's enabled interfaces.
  void Build(const ErrorSink& sendError);
  // Rebuilds them when the machine's addresses changed.
  void CheckInterfaces(const ErrorSink& sendError);

  // One find request from every endpoint whose interface `include` accepts
  // (all when it is empty); `stopping` is asked before each.
  void FindOnce(const ErrorSink& sendError, const std::function<bool()>& stopping,
                const std::function<bool(const std::string& interfaceIp)>& include = {});

  // The user's IP change: the digest stored, a SetIpInit on every interface
  // endpoint. The verdict arrives later through the endpoints' error sink.
  void ChangeIp(const udpipchange::IpChangeRequest& request, const ErrorSink& sendError);

  // The interface addresses that have endpoints.
  std::vector<std::string> InterfaceAddresses();

  void Stop();

 private:
  const Services services_;
  udpipchange::IpChange ipChange_;
  interfaces::ServerList servers_;
};

}  // namespace velvo::app
