/*
 * Builds camera and interface records and gives the four shared records their JSON form: an
 * ordered object whose keys follow the field order. NowMillis reads the wall clock in
 * milliseconds, and CreateCameraModel stamps that time on each new record.
 */
#include "backend/structs/structs.h"

#include <chrono>

namespace velvo {

int64_t NowMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Takes the record by value and overwrites Timestamp and CameraStates, so whatever the caller put
// in those two fields is lost.
CameraModel CreateCameraModel(CameraModel fields) {
  fields.Timestamp = NowMillis();
  fields.CameraStates.clear();
  return fields;
}

InterfaceConfig CreateInterfaceConfig(std::string ip, int64_t port, bool enabled, PortRangeList portRange,
                                      std::string netmask) {
  return InterfaceConfig{std::move(ip), port, enabled, std::move(portRange), std::move(netmask)};
}

void to_json(nlohmann::ordered_json& j, const CameraModel& c) {
  j = nlohmann::ordered_json{
      {"ID", c.ID},
      {"SerialNumber", c.SerialNumber},
      {"FirmwareVersion", c.FirmwareVersion},
      {"IP", c.IP},
      {"Netmask", c.Netmask},
      {"Model", c.Model},
      {"DeviceType", c.DeviceType},
      {"Name", c.Name},
      {"Location", c.Location},
      {"Timestamp", c.Timestamp},
      {"Favorite", c.Favorite},
      {"CustomCamera", c.CustomCamera},
      {"ConnectionState", c.ConnectionState},
      {"CameraStates", c.CameraStates},
      {"InterfaceIP", c.InterfaceIP},
  };
}

void to_json(nlohmann::ordered_json& j, const InterfaceConfig& c) {
  // Starting from an empty ordered object and assigning one key at a time keeps the keys in field
  // order.
  j = nlohmann::ordered_json::object();
  j["IP"] = c.IP;
  j["Port"] = c.Port;
  j["Enabled"] = c.Enabled;
  // An absent range is written as null rather than left out, so every interface has the same keys;
  // {15055, 15155} becomes [15055,15155].
  j["PortRange"] = c.PortRange ? nlohmann::ordered_json(*c.PortRange) : nlohmann::ordered_json(nullptr);
  j["Netmask"] = c.Netmask;
}

void to_json(nlohmann::ordered_json& j, const WindowSettings& w) {
  j = nlohmann::ordered_json{{"Height", w.Height}, {"Width", w.Width}, {"X", w.X}, {"Y", w.Y}};
}

void to_json(nlohmann::ordered_json& j, const ScanRange& r) {
  j = nlohmann::ordered_json{{"Name", r.Name}, {"Range", r.Range}};
}

}  // namespace velvo
