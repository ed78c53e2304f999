/*
 * Keeps one search endpoint per enabled interface address, plus a broadcast variant, and rebuilds
 * that set from the system's interface list. CreateServerList lists the addresses and, under
 * buildMutex_, buildLocked pairs each one with its stored or default configuration. addInterface
 * then decides per address whether to only remember it, carry its endpoints over or create new
 * ones, collecting the result in a Build. replaceLocked stops what was dropped, swaps the lists in
 * and rewrites the stored configurations. CheckInterfaces compares a fresh listing with the known
 * addresses and rebuilds only when they differ, and a failed listing leaves everything untouched.
 */
#include "backend/interfaces/interfaces.h"

#include <algorithm>
#include <map>

#include "backend/settings/settings.h"
#include "backend/tools/netmask.h"
#include "base/logging.h"

namespace velvo::interfaces {

using teskserver::TeskServer;

// Keeps the lister's order and any duplicates; IPv6, loopback and netmask-less entries are
// dropped.
Result<std::vector<std::string>> GetAllInterfaceAddresses(const platform::InterfaceLister& lister) {
  auto list = lister();
  if (list.err) {
    logging::Error("Error getting interface addresses:", "error", list.err);
    // The error comes back with an empty list, so callers can tell a failed listing from a machine
    // with no addresses.
    return {{}, list.err};
  }
  std::vector<std::string> out;
  for (const auto& entry : list.value) {
    if (entry.ipv4 && !entry.loopback && !entry.netmask.empty()) out.push_back(entry.address);
  }
  return {std::move(out), {}};
}

ServerList::ServerList(teskserver::HandlerDependencies deps, EndpointFactory makeEndpoint)
    : deps_(std::move(deps)), makeEndpoint_(makeEndpoint ? std::move(makeEndpoint) : EndpointFactory([this](
                                                               const std::string& ip, int64_t port,
                                                               const PortRangeList& range, bool broadcast,
                                                               teskserver::ErrorCallback cb) {
        return TeskServer::NewServer(ip, port, range, broadcast, std::move(cb), deps_);
      })) {}

ServerList::~ServerList() { StopAll(); }

std::vector<std::shared_ptr<TeskServer>> ServerList::Servers() {
  std::lock_guard lock(buildMutex_);
  return servers_;
}

std::vector<std::string> ServerList::KnownAddresses() {
  std::lock_guard lock(buildMutex_);
  return knownAddresses_;
}

// The endpoints are taken out under the lock and stopped after it is released, so Stop never runs
// while buildMutex_ is held; a later build starts from an empty list and creates every endpoint
// anew.
void ServerList::StopAll() {
  std::vector<std::shared_ptr<TeskServer>> servers;
  {
    std::lock_guard lock(buildMutex_);
    servers.swap(servers_);
    knownAddresses_.clear();
  }
  for (auto& s : servers) s->Stop();
}

void ServerList::CreateServerList(const teskserver::ErrorCallback& sendError) {
  auto addresses = GetAllInterfaceAddresses(deps_.services.interfaces);
  std::lock_guard lock(buildMutex_);
  if (addresses.err) {
    // Not the same as a machine without interfaces: keep everything as it is.
    logging::Error("Interface list unavailable, endpoints and configurations left unchanged", "error",
                   addresses.err);
    return;
  }
  buildLocked(addresses.value, sendError);
}

void ServerList::buildLocked(const std::vector<std::string>& addresses, const teskserver::ErrorCallback& sendError) {
  // Configurations are read afresh on each build, so a change in the settings, such as an
  // interface switched back on, takes effect here.
  const auto stored = deps_.store->GetInterfaceConfigs();
  Build next;
  for (const std::string& address : addresses) {
    const auto it = stored.find(address);
    addInterface(address, it != stored.end() ? it->second : defaultConfig(address), sendError, next);
  }
  replaceLocked(std::move(next));
}

InterfaceConfig ServerList::defaultConfig(const std::string& address) const {
  const std::string netmask = tools::GetInterfaceNetmask(address, deps_.services.interfaces);
  return CreateInterfaceConfig(address, teskserver::kDefaultPort, true,
                               std::vector<int64_t>{teskserver::kDefaultPort, teskserver::kDefaultLastPort}, netmask);
}

void ServerList::addInterface(const std::string& address, InterfaceConfig config,
                              const teskserver::ErrorCallback& sendError, Build& next) {
  if (!config.Enabled) {
    // Kept as it is, and known, so the watch does not rebuild for it every
    // few seconds; switching it back on takes effect at the next build.
    next.configs.push_back(config);
    next.addresses.push_back(address);
    return;
  }
  // Looks in servers_ from the previous build, not in next, so an address new to this build always
  // gets fresh endpoints.
  const bool carried =
      std::any_of(servers_.begin(), servers_.end(), [&](const auto& s) { return s->InterfaceIP == address; });
  if (carried) {
    // The interface endpoint and its broadcast variant stay, with their ports.
    for (const auto& s : servers_) {
      // The find keeps an address listed twice from carrying the same endpoint twice, though its
      // address and configuration are still added again.
      if (s->InterfaceIP == address && std::find(next.servers.begin(), next.servers.end(), s) == next.servers.end()) {
        next.servers.push_back(s);
      }
    }
    next.configs.push_back(config);
    next.addresses.push_back(address);
    return;
  }
  // The endpoint is asked for the default port but given the configured range, and the port it
  // ends up on is stored. If the factory returns null, the address is neither known nor stored, so
  // the next CheckInterfaces sees it as added and tries again.
  if (auto endpoint = makeEndpoint_(address, teskserver::kDefaultPort, config.PortRange, false, sendError)) {
    config.Port = endpoint->CurrentPort();
    next.configs.push_back(config);
    next.servers.push_back(std::move(endpoint));
    next.addresses.push_back(address);
  }
  if (auto broadcast = makeEndpoint_(address, teskserver::kDefaultPort, config.PortRange, true, sendError)) {
    next.servers.push_back(std::move(broadcast));
  }
}

void ServerList::replaceLocked(Build next) {
  // Endpoints that were not carried over give their ports back at once.
  for (auto& old : servers_) {
    // Compares the shared pointers themselves: carried endpoints are the same objects and keep
    // running.
    if (std::find(next.servers.begin(), next.servers.end(), old) == next.servers.end()) old->Stop();
  }
  knownAddresses_ = std::move(next.addresses);
  servers_ = std::move(next.servers);
  // With commandLine set, the stored configurations stay as they were while the lists are still
  // replaced.
  if (deps_.commandLine) return;
  // Every stored configuration is replaced by this build's, so an address no longer listed loses
  // its configuration and a disabled one is written back unchanged; next.configs is still intact,
  // since only addresses and servers were moved out.
  deps_.store->DeleteInterfaceConfigs();
  for (const auto& c : next.configs) deps_.store->SetInterfaceConfig(c.IP, c.Port, c.Enabled, c.PortRange, c.Netmask);
}

void ServerList::CheckInterfaces(const teskserver::ErrorCallback& sendError) {
  auto current = GetAllInterfaceAddresses(deps_.services.interfaces);
  if (current.err) return;  // logged; a failed listing changes nothing
  std::vector<std::string> known = KnownAddresses();
  // A multiset difference: current {A, B, B} against known {A, B} leaves A at 0 and B at 1, so B
  // is added once; std::map yields added and removed in sorted order.
  std::map<std::string, int> count;
  for (const auto& a : current.value) ++count[a];
  for (const auto& a : known) --count[a];
  std::vector<std::string> added, removed;
  for (const auto& [address, n] : count) {
    if (n > 0) added.push_back(address);
    if (n < 0) removed.push_back(address);
  }
  logging::Error("COMPARE", "current", current.value, "known", known);
  if (added.empty() && removed.empty()) return;
  logging::Error("Interfaces have changed.", "Removed:", removed, "Added:", added);
  CreateServerList(sendError);
}

}  // namespace velvo::interfaces
