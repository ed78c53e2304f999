// The find request: broadcast on one interface, naming the endpoint at which
// the cameras are to answer.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace velvo::teskfinder {

struct BroadcastMessage {
  std::string MessageType = "Find";
  int64_t HostPort = 0;
  std::string HostIp;
};

inline void to_json(nlohmann::ordered_json& j, const BroadcastMessage& m) {
  j = nlohmann::ordered_json{{"MessageType", m.MessageType}, {"HostPort", m.HostPort}, {"HostIp", m.HostIp}};
}

}  // namespace velvo::teskfinder
