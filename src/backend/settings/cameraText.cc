/*
 * Caches each camera record's JSON text in two strings, split at the time stamp's value and
 * grouped by serial, so an unchanged record costs only the formatting of its digits. Append looks
 * for a kept entry whose fields other than Timestamp equal the record's. If there is none, it
 * builds one with writeParts. It then marks the entry used and writes head, digits and tail.
 * Sweep, run after a full pass, drops the entries not used since the last sweep and clears the
 * marks.
 */
#include "backend/settings/cameraText.h"

#include <charconv>
#include <tuple>

namespace velvo::settings {
namespace {

// Ties every CameraModel field except Timestamp, so two records compare equal when only their time
// stamps differ. A field missing from this tuple would let a text holding its old value be reused.
auto allButTime(const CameraModel& c) {
  return std::tie(c.ID, c.SerialNumber, c.FirmwareVersion, c.IP, c.Netmask, c.Model, c.DeviceType, c.Name,
                  c.Location, c.Favorite, c.CustomCamera, c.ConnectionState, c.CameraStates, c.InterfaceIP);
}

}  // namespace

// The record's members as the JSON writer lays out an object `depth_` levels
// deep, straight from the fields; the time stamp's digits go between head
// and tail.
void CameraTexts::writeParts(const CameraModel& c, std::string& head, std::string& tail) const {
  // With indent 2 and depth 2, each member starts a new line with 6 spaces. With indent 0, no line
  // break and no spaces are written.
  const std::string inner = style_.indent ? "\n" + std::string(size_t((depth_ + 1) * style_.indent), ' ') : "";
  const char* colon = style_.indent ? ": " : ":";
  // `out` starts at head and switches to tail right after the Timestamp key, so the same lambdas
  // write both pieces.
  std::string* out = &head;
  bool first = true;
  const auto key = [&](std::string_view name) {
    // `first` is not reset by the switch to tail, so Favorite still gets its leading comma.
    if (!first) *out += ',';
    first = false;
    *out += inner;
    *out += '"';
    *out += name;
    *out += '"';
    *out += colon;
  };
  const auto text = [&](std::string_view name, const std::string& value) {
    key(name);
    jsontext::AppendString(*out, value, style_.escapeHtml);
  };
  const auto flag = [&](std::string_view name, bool value) {
    key(name);
    *out += value ? "true" : "false";
  };
  head = "{";
  text("ID", c.ID);
  text("SerialNumber", c.SerialNumber);
  text("FirmwareVersion", c.FirmwareVersion);
  text("IP", c.IP);
  text("Netmask", c.Netmask);
  text("Model", c.Model);
  text("DeviceType", c.DeviceType);
  text("Name", c.Name);
  text("Location", c.Location);
  key("Timestamp");
  out = &tail;
  tail.clear();
  flag("Favorite", c.Favorite);
  flag("CustomCamera", c.CustomCamera);
  text("ConnectionState", c.ConnectionState);
  text("CameraStates", c.CameraStates);
  text("InterfaceIP", c.InterfaceIP);
  // The closing brace sits on its own line at the object's depth, for example 4 spaces for depth 2
  // with indent 2.
  if (style_.indent) tail += "\n" + std::string(size_t(depth_ * style_.indent), ' ');
  tail += '}';
}

void CameraTexts::Append(std::string& out, const CameraModel& camera) {
  // Several entries can share a serial when records with that serial differ in other fields; the
  // full comparison tells them apart.
  auto& entries = bySerial_[camera.SerialNumber];
  Entry* found = nullptr;
  for (Entry& e : entries) {
    if (allButTime(e.camera) == allButTime(camera)) {
      found = &e;
      break;
    }
  }
  if (!found) {
    Entry e{.camera = camera};
    // The kept copy carries no time stamp of its own; the digits always come from the record being
    // appended.
    e.camera.Timestamp = 0;
    writeParts(e.camera, e.head, e.tail);
    found = &entries.emplace_back(std::move(e));
  }
  found->used = true;
  out += found->head;
  // 24 bytes hold any int64_t in decimal; the longest, -9223372036854775808, has 20 characters.
  char digits[24];
  const auto written = std::to_chars(digits, digits + sizeof digits, camera.Timestamp);
  out.append(digits, written.ptr);
  out += found->tail;
}

void CameraTexts::Sweep() {
  for (auto it = bySerial_.begin(); it != bySerial_.end();) {
    auto& entries = it->second;
    std::erase_if(entries, [](const Entry& e) { return !e.used; });
    for (Entry& e : entries) e.used = false;
    // A serial left with no entries is erased, so the map drops the keys of cameras that are no
    // longer listed.
    it = entries.empty() ? bySerial_.erase(it) : std::next(it);
  }
}

}  // namespace velvo::settings
