// The two requests of the IP change. The first asks the camera for a nonce;
// the second carries the new configuration with credentials formed from that
// nonce and the password digest.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace velvo::udpipchange {

struct SetIpInit {
  std::string MessageType = "SetIpInit";
  std::string Camera;  // serial number
  int64_t HostPort = 0;
  std::string HostIp;
  std::string UniqueID;
};

struct SetIpFinish {
  std::string MessageType = "SetIpFinish";
  std::string Camera;
  int64_t HostPort = 0;
  std::string HostIp;
  std::string Nonce;
  std::string Credentials;  // 128 lower-case hex digits
  bool DHCP = false;
  std::string Gateway;
  std::string Ip;
  std::string Netmask;
  std::string UniqueID;
  std::string Version;
};

inline void to_json(nlohmann::ordered_json& j, const SetIpInit& m) {
  j = nlohmann::ordered_json{{"MessageType", m.MessageType}, {"Camera", m.Camera}, {"HostPort", m.HostPort},
                             {"HostIp", m.HostIp}, {"UniqueID", m.UniqueID}};
}

inline void to_json(nlohmann::ordered_json& j, const SetIpFinish& m) {
  j = nlohmann::ordered_json{{"MessageType", m.MessageType}, {"Camera", m.Camera},
                             {"HostPort", m.HostPort},       {"HostIp", m.HostIp},
                             {"Nonce", m.Nonce},             {"Credentials", m.Credentials},
                             {"DHCP", m.DHCP},               {"Gateway", m.Gateway},
                             {"Ip", m.Ip},                   {"Netmask", m.Netmask},
                             {"UniqueID", m.UniqueID},       {"Version", m.Version}};
}

}  // namespace velvo::udpipchange
