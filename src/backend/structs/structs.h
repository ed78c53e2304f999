// The records the whole backend shares: a camera, the discovery configuration
// of one local interface, the window geometry and a scan range. Plain values, copied freely;
// the settings store owns the persisted copies. Their JSON form (every field,
// in field order, keys equal to the field names) is the same in the settings
// file, the export file, the camera event and the settings text for the page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace velvo {

// A camera added by hand that never answered gets a placeholder record: its
// ID and serial number are these prefixes followed by its address. A real
// sighting at that address later replaces it.
inline constexpr std::string_view kPlaceholderIdPrefix = "UID-";
inline constexpr std::string_view kPlaceholderSerialPrefix = "SN-";

struct CameraModel {
  std::string ID;
  std::string SerialNumber;
  std::string FirmwareVersion;
  std::string IP;
  std::string Netmask;
  std::string Model;
  std::string DeviceType;
  std::string Name;
  std::string Location;
  int64_t Timestamp = 0;  // last sighting, ms since the epoch, local clock
  bool Favorite = false;
  bool CustomCamera = false;
  std::string ConnectionState;
  std::string CameraStates;
  std::string InterfaceIP;

  bool operator==(const CameraModel&) const = default;
};

// Connection states the backend writes.
inline constexpr const char* kStateRuntime = "RUNTIME";
inline constexpr const char* kStateWrongSubnet = "WRONG_SUBNET";
inline constexpr const char* kStateNotFound = "NOT_FOUND";

using PortRangeList = std::optional<std::vector<int64_t>>;  // no list is written as null

struct InterfaceConfig {
  std::string IP;
  int64_t Port = 0;
  bool Enabled = false;
  PortRangeList PortRange;
  std::string Netmask;

  bool operator==(const InterfaceConfig&) const = default;
};

struct WindowSettings {
  int64_t Height = 0;
  int64_t Width = 0;
  int64_t X = 0;
  int64_t Y = 0;

  bool operator==(const WindowSettings&) const = default;
};

// An address range to search over HTTP beyond the broadcast domain (see
// backend/scanRanges): its text in canonical form and the user's name for it.
struct ScanRange {
  std::string Name;
  std::string Range;

  bool operator==(const ScanRange&) const = default;
};

// Milliseconds since the epoch, now.
int64_t NowMillis();

// A record of `fields` seen now: Timestamp is now and CameraStates "",
// whatever `fields` holds in them. Fields by name:
// CreateCameraModel({.ID = ..., .SerialNumber = ...}).
CameraModel CreateCameraModel(CameraModel fields);

InterfaceConfig CreateInterfaceConfig(std::string ip, int64_t port, bool enabled, PortRangeList portRange,
                                      std::string netmask);

void to_json(nlohmann::ordered_json& j, const CameraModel& c);
void to_json(nlohmann::ordered_json& j, const InterfaceConfig& c);
void to_json(nlohmann::ordered_json& j, const WindowSettings& w);
void to_json(nlohmann::ordered_json& j, const ScanRange& r);

}  // namespace velvo
