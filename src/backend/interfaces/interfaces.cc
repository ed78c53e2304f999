#include "backend/interfaces/interfaces.h"

#include <algorithm>
#include <map>

#include "backend/logging/logging.h"
#include "backend/settings/settings.h"
#include "backend/tools/tools.h"

namespace velvo::interfaces {

using teskserver::TeskServer;

Result<std::vector<std::string>> GetAllInterfaceAddresses(const platform::InterfaceLister& lister) {
  auto list = lister();
  if (list.err) {
    logging::Error("Error getting interface addresses:", "error", list.err);
    return {{}, list.err};
  }
  std::vector<std::string> out;
  for (const auto& entry : list.value) {
    if (entry.ipv4 && !entry.loopback && !entry.netmask.empty()) out.push_back(entry.address);
  }
  return {std::move(out), {}};
}

ServerList::ServerList(teskserver::Env env, EndpointFactory makeEndpoint)
    : env_(std::move(env)), makeEndpoint_(makeEndpoint ? std::move(makeEndpoint) : EndpointFactory([this](
                                                               const std::string& ip, int64_t port,
                                                               const PortRangeList& range, bool broadcast,
                                                               teskserver::ErrorCallback cb) {
        return TeskServer::NewServer(ip, port, range, broadcast, std::move(cb), env_);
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
  auto addresses = GetAllInterfaceAddresses(env_.services.interfaces);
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
  const auto stored = env_.store->GetInterfaceConfigs();
  std::vector<std::shared_ptr<TeskServer>> newServers;
  std::vector<std::string> newAddresses;
  std::vector<InterfaceConfig> toWrite;

  for (const std::string& address : addresses) {
    const std::string netmask = tools::GetInterfaceNetmask(address, env_.services.interfaces);
    InterfaceConfig config;
    if (auto it = stored.find(address); it != stored.end()) {
      config = it->second;
    } else {
      config = CreateInterfaceConfig(address, teskserver::kDefaultPort, true,
                                     std::vector<int64_t>{teskserver::kDefaultPort, teskserver::kDefaultLastPort},
                                     netmask);
    }
    if (!config.Enabled) {
      // Kept as it is, and known, so the watch does not rebuild for it every
      // few seconds; switching it back on takes effect at the next build.
      toWrite.push_back(config);
      newAddresses.push_back(address);
      continue;
    }
    const bool carried = std::any_of(servers_.begin(), servers_.end(),
                                     [&](const auto& s) { return s->InterfaceIP == address; });
    if (carried) {
      // The interface endpoint and its broadcast variant stay, with their ports.
      for (const auto& s : servers_) {
        if (s->InterfaceIP == address &&
            std::find(newServers.begin(), newServers.end(), s) == newServers.end()) {
          newServers.push_back(s);
        }
      }
      toWrite.push_back(config);
      newAddresses.push_back(address);
      continue;
    }
    if (auto endpoint = makeEndpoint_(address, teskserver::kDefaultPort, config.PortRange, false, sendError)) {
      config.Port = endpoint->CurrentPort;
      toWrite.push_back(config);
      newServers.push_back(std::move(endpoint));
      newAddresses.push_back(address);
    }
    if (auto broadcast = makeEndpoint_(address, teskserver::kDefaultPort, config.PortRange, true, sendError)) {
      newServers.push_back(std::move(broadcast));
    }
  }

  // Endpoints that were not carried over give their ports back at once.
  for (auto& old : servers_) {
    if (std::find(newServers.begin(), newServers.end(), old) == newServers.end()) old->Stop();
  }
  knownAddresses_ = std::move(newAddresses);
  servers_ = std::move(newServers);

  env_.store->DeleteInterfaceConfigs();
  for (const auto& c : toWrite) env_.store->SetInterfaceConfig(c.IP, c.Port, c.Enabled, c.PortRange, c.Netmask);
}

void ServerList::CheckInterfaces(const teskserver::ErrorCallback& sendError) {
  auto current = GetAllInterfaceAddresses(env_.services.interfaces);
  if (current.err) return;  // logged; a failed listing changes nothing
  std::vector<std::string> known = KnownAddresses();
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
