/*
 * Finds cameras and changes their addresses through the server list of the enabled interfaces,
 * using one shared set of services. Build or CheckInterfaces fills the list, FindOnce and ChangeIp
 * walk it, and failures go to the caller's error sink.
 */
#include "main/discovery.h"

#include <algorithm>

#include "backend/teskFinder/teskFinder.h"
#include "backend/tools/digests.h"

namespace velvo::app {

// ipChange_ is built from services_ and servers_ keeps a pointer to ipChange_. The header's member
// order makes these initialise in that order.
Discovery::Discovery(settings::Store& store, Services services, bool commandLine)
    : services_(std::move(services)),
      ipChange_(services_.send, services_.marshal),
      servers_(teskserver::HandlerDependencies{
          .store = &store, .ipChange = &ipChange_, .services = services_, .commandLine = commandLine}) {}

Discovery::~Discovery() { Stop(); }

void Discovery::Build(const ErrorSink& sendError) { servers_.CreateServerList(sendError); }

void Discovery::CheckInterfaces(const ErrorSink& sendError) { servers_.CheckInterfaces(sendError); }

void Discovery::FindOnce(const ErrorSink& sendError, const std::function<bool()>& stopping,
                         const std::function<bool(const std::string&)>& include) {
  for (const auto& server : servers_.Servers()) {
    if (stopping()) return;
    if (include && !include(server->InterfaceIP)) continue;
    // A failed send is reported, and the loop goes on to the next server.
    if (Error err = teskfinder::Find(server->CurrentPort(), server->InterfaceIP, services_.send, services_.marshal)) {
      sendError(err);
    }
  }
}

void Discovery::ChangeIp(const udpipchange::IpChangeRequest& request, const ErrorSink& sendError) {
  // If the digest fails, nothing is stored and no interface is asked.
  const auto digest = tools::calculateSHA512Digest("admin", request.Password);
  if (digest.err) {
    sendError(errors::UIP04Failure);
    return;
  }
  ipChange_.SetPasswordHash(request.UniqueID, digest.value);
  for (const auto& server : servers_.Servers()) {
    if (server->UseBroadCastAddress) continue;
    // The sender logs its own failure; the next interface is tried regardless.
    (void)ipChange_.ChangeIpUsingFinder(server->CurrentPort(), server->InterfaceIP, request);
  }
}

std::vector<std::string> Discovery::InterfaceAddresses() {
  std::vector<std::string> addresses;
  for (const auto& server : servers_.Servers()) {
    // Keeps first-seen order and drops repeats, since servers may share an address.
    if (std::find(addresses.begin(), addresses.end(), server->InterfaceIP) == addresses.end()) {
      addresses.push_back(server->InterfaceIP);
    }
  }
  return addresses;
}

void Discovery::Stop() { servers_.StopAll(); }

}  // namespace velvo::app
