// On which networks the program searches: one endpoint per enabled IPv4
// interface address plus its broadcast variant, rebuilt when the machine's
// addresses change, with the per-interface configuration kept in the settings.
//
// Thread safety: builds come from the interface watch and the user's refresh;
// buildMutex_ serialises them and guards the two lists, which readers get as
// copies.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backend/teskServer/teskServer.h"

namespace velvo::interfaces {

// The machine's non-loopback IPv4 addresses, in the system's order. An error
// when the system could not list them (which is not the same as none).
Result<std::vector<std::string>> GetAllInterfaceAddresses(const platform::InterfaceLister& lister);

using EndpointFactory = std::function<std::shared_ptr<teskserver::TeskServer>(
    const std::string& interfaceIp, int64_t port, const PortRangeList& portRange, bool broadcast,
    teskserver::ErrorCallback sendError)>;

class ServerList {
 public:
  // `makeEndpoint` defaults to TeskServer::NewServer with `deps`.
  ServerList(teskserver::HandlerDependencies deps, EndpointFactory makeEndpoint = {});
  ~ServerList();

  void CreateServerList(const teskserver::ErrorCallback& sendError);
  void CheckInterfaces(const teskserver::ErrorCallback& sendError);

  std::vector<std::shared_ptr<teskserver::TeskServer>> Servers();
  std::vector<std::string> KnownAddresses();
  void StopAll();

 private:
  // What a build makes of the address list: the endpoints that serve it, the
  // addresses it knows, and the interface settings to store.
  struct Build {
    std::vector<std::shared_ptr<teskserver::TeskServer>> servers;
    std::vector<std::string> addresses;
    std::vector<InterfaceConfig> configs;
  };
  void buildLocked(const std::vector<std::string>& addresses, const teskserver::ErrorCallback& sendError);
  InterfaceConfig defaultConfig(const std::string& address) const;
  // One address: a switched-off interface is only remembered, one that has
  // endpoints keeps them, a new one gets its endpoint and broadcast variant.
  void addInterface(const std::string& address, InterfaceConfig config, const teskserver::ErrorCallback& sendError,
                    Build& next);
  // The old endpoints that were not carried over stop; the settings follow.
  void replaceLocked(Build next);

  const teskserver::HandlerDependencies deps_;
  const EndpointFactory makeEndpoint_;
  std::mutex buildMutex_;  // guards the lists below and serialises builds
  std::vector<std::shared_ptr<teskserver::TeskServer>> servers_;
  std::vector<std::string> knownAddresses_;
};

}  // namespace velvo::interfaces
