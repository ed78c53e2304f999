// The settings file's text: writing it in its fixed layout and reading it back
// with the lenient key matching the file has always had.
#include <array>
#include <cctype>
#include <limits>

#include "backend/firewallStates/firewallStates.h"
#include "backend/settings/cameraText.h"
#include "backend/settings/settings.h"
#include "base/jsonText.h"

namespace velvo::settings {
namespace {


// A value of the wrong type anywhere makes the whole file invalid.
struct InvalidValue {
  // The message handed back as the Error text, e.g. value of "Port" is not an integer.
  std::string what;
};

// Throws instead of returning, so one bad value deep in a camera or interface unwinds all of
// readSettings at once; readSettingsText catches it and returns the message.
[[noreturn]] void invalid(std::string_view field, std::string_view expected) {
  throw InvalidValue{"value of \"" + std::string(field) + "\" is not " + std::string(expected)};
}

// Compares byte by byte with std::tolower on unsigned char values, so the cast keeps bytes above
// 127 from reaching tolower as negative numbers; texts of different lengths never match.
bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// The field a key names: the exact name, else the first name equal ignoring case.
template <size_t N>
int matchField(std::string_view key, const std::array<std::string_view, N>& names) {
  // An exact match is tried across all names before any case-folded one, so an exact key always
  // wins over an earlier name that differs only in case. Example: "serialnumber" has no exact
  // match and folds to index 1, "SerialNumber".
  for (size_t i = 0; i < N; ++i)
    if (names[i] == key) return static_cast<int>(i);
  for (size_t i = 0; i < N; ++i)
    if (equalFold(names[i], key)) return static_cast<int>(i);
  // -1 marks an unknown key, which readObject skips.
  return -1;
}

// null leaves a scalar as it is.
void readText(const Json& v, std::string_view field, std::string& out) {
  // Only null is skipped; a number or boolean here throws rather than being converted.
  if (v.is_null()) return;
  if (!v.is_string()) invalid(field, "text");
  out = v.get<std::string>();
}

void readBool(const Json& v, std::string_view field, bool& out) {
  if (v.is_null()) return;
  if (!v.is_boolean()) invalid(field, "a boolean");
  out = v.get<bool>();
}

void readInt(const Json& v, std::string_view field, int64_t& out) {
  if (v.is_null()) return;
  // Non-negative numbers usually parse as unsigned, so the second branch takes them; a value above
  // the int64_t maximum, such as 2^63, or any fraction such as 5.0, fails as not an integer.
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    out = v.get<int64_t>();
  } else if (v.is_number_unsigned() && v.get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max())) {
    out = static_cast<int64_t>(v.get<uint64_t>());
  } else {
    invalid(field, "an integer");
  }
}

template <size_t N, class Apply>
void readObject(const Json& v, std::string_view field, const std::array<std::string_view, N>& names,
                Apply apply) {
  // Null leaves the whole target as it is. If two keys in one object match the same field, each is
  // applied in iteration order and the later one overwrites.
  if (v.is_null()) return;
  if (!v.is_object()) invalid(field, "an object");
  for (const auto& [key, member] : v.items()) {
    const int index = matchField(key, names);
    if (index >= 0) apply(index, member);
  }
}

// The switch cases in the readers below use these indexes, so the order of each list must match
// its switch.
constexpr std::array<std::string_view, 4> kWindowFields{"Height", "Width", "X", "Y"};
constexpr std::array<std::string_view, 15> kCameraFields{
    "ID",   "SerialNumber", "FirmwareVersion", "IP",       "Netmask",      "Model",           "DeviceType",
    "Name", "Location",     "Timestamp",       "Favorite", "CustomCamera", "ConnectionState", "CameraStates",
    "InterfaceIP"};
constexpr std::array<std::string_view, 5> kInterfaceFields{"IP", "Port", "Enabled", "PortRange", "Netmask"};
constexpr std::array<std::string_view, 2> kScanRangeFields{"Name", "Range"};
constexpr std::array<std::string_view, 11> kSettingsFields{
    "Version",      "Window",         "View",           "Language", "ShowFirewallHint",
    "DebugLogEnabled", "FirewallFlag", "SearchInterval", "Cameras",  "Interfaces", "ScanRanges"};

void readWindow(const Json& v, WindowSettings& w) {
  readObject(v, "Window", kWindowFields, [&](int i, const Json& m) {
    // Same order as kWindowFields, so index i writes the field it names.
    int64_t* fields[] = {&w.Height, &w.Width, &w.X, &w.Y};
    readInt(m, kWindowFields[i], *fields[i]);
  });
}

// Reads into a freshly made CameraModel, so fields the entry lacks keep the type's defaults, not
// values from an earlier list.
void readCamera(const Json& v, CameraModel& c) {
  readObject(v, "Cameras", kCameraFields, [&](int i, const Json& m) {
    const std::string_view name = kCameraFields[i];
    switch (i) {
      case 0: readText(m, name, c.ID); break;
      case 1: readText(m, name, c.SerialNumber); break;
      case 2: readText(m, name, c.FirmwareVersion); break;
      case 3: readText(m, name, c.IP); break;
      case 4: readText(m, name, c.Netmask); break;
      case 5: readText(m, name, c.Model); break;
      case 6: readText(m, name, c.DeviceType); break;
      case 7: readText(m, name, c.Name); break;
      case 8: readText(m, name, c.Location); break;
      case 9: readInt(m, name, c.Timestamp); break;
      case 10: readBool(m, name, c.Favorite); break;
      case 11: readBool(m, name, c.CustomCamera); break;
      case 12: readText(m, name, c.ConnectionState); break;
      case 13: readText(m, name, c.CameraStates); break;
      case 14: readText(m, name, c.InterfaceIP); break;
    }
  });
}

void readScanRange(const Json& v, ScanRange& r) {
  readObject(v, "ScanRanges", kScanRangeFields, [&](int i, const Json& m) {
    // Index 0 is "Name", anything else is "Range".
    readText(m, kScanRangeFields[i], i == 0 ? r.Name : r.Range);
  });
}

void readPortRange(const Json& v, PortRangeList& out) {
  // Null empties the optional, leaving the endpoint on its default range.
  if (v.is_null()) {
    out.reset();
    return;
  }
  if (!v.is_array()) invalid("PortRange", "a list");
  std::vector<int64_t> ports;
  for (const auto& p : v) {
    int64_t port = 0;
    // Example: [8000, null] resets the whole range rather than keeping 8000.
    if (p.is_null()) {
      // A range with a hole is no range: the endpoint takes the default one,
      // as for a null PortRange, and the rest of the file stays.
      out.reset();
      return;
    }
    // Unlike null, a non-integer element such as "8000" throws and invalidates the file.
    readInt(p, "PortRange", port);
    ports.push_back(port);
  }
  out = std::move(ports);
}

void readInterface(const Json& v, InterfaceConfig& c) {
  readObject(v, "Interfaces", kInterfaceFields, [&](int i, const Json& m) {
    const std::string_view name = kInterfaceFields[i];
    switch (i) {
      case 0: readText(m, name, c.IP); break;
      case 1: readInt(m, name, c.Port); break;
      case 2: readBool(m, name, c.Enabled); break;
      case 3: readPortRange(m, c.PortRange); break;
      case 4: readText(m, name, c.Netmask); break;
    }
  });
}

// "settings" only names the top level in an error message.
void readSettings(const Json& v, Settings& s) {
  readObject(v, "settings", kSettingsFields, [&](int i, const Json& m) {
    const std::string_view name = kSettingsFields[i];
    switch (i) {
      case 0: readText(m, name, s.Version); break;
      case 1: readWindow(m, s.Window); break;
      case 2: readText(m, name, s.View); break;
      case 3: readText(m, name, s.Language); break;
      case 4: readBool(m, name, s.ShowFirewallHint); break;
      case 5: readBool(m, name, s.DebugLogEnabled); break;
      case 6: readText(m, name, s.FirewallFlag); break;
      case 7: readInt(m, name, s.SearchInterval); break;
      // The camera list is replaced wholesale, not merged with the list in `into`; a null list
      // gives an empty one, unlike null scalars, which keep their value.
      case 8: {
        if (!m.is_null() && !m.is_array()) invalid(name, "a list");
        std::vector<CameraModel> cameras;
        if (m.is_array()) {
          cameras.reserve(m.size());
          for (const auto& entry : m) readCamera(entry, cameras.emplace_back());
        }
        s.Cameras = std::move(cameras);
        break;
      }
      case 9: {
        // Each key starts from a default InterfaceConfig, which is then filled from that key's
        // object.
        std::map<std::string, InterfaceConfig> interfaces;
        if (!m.is_null() && !m.is_object()) invalid(name, "an object");
        if (m.is_object()) {
          for (const auto& [key, entry] : m.items()) readInterface(entry, interfaces[key]);
        }
        s.Interfaces = std::move(interfaces);
        break;
      }
      // Scan ranges are replaced the same way as cameras; a present but null key empties them.
      case 10: {
        if (!m.is_null() && !m.is_array()) invalid(name, "a list");
        std::vector<ScanRange> ranges;
        if (m.is_array()) {
          for (const auto& entry : m) readScanRange(entry, ranges.emplace_back());
        }
        s.ScanRanges = std::move(ranges);
        break;
      }
    }
  });
}

}  // namespace

Settings DefaultSettings() {
  Settings s;
  s.Version = kSettingsVersion;
  s.Window = WindowSettings{.Height = 900, .Width = 1800, .X = 50, .Y = 50};
  s.View = "card";
  s.Language = "en";
  s.ShowFirewallHint = true;
  s.DebugLogEnabled = false;
  s.FirewallFlag = firewall::kNotDecided;
  s.SearchInterval = 5;
  return s;
}

std::string EncodeSettingsFile(const Settings& s, CameraTexts* texts) {
  const jsontext::Style style{.indent = 2, .escapeHtml = true};
  CameraTexts once(style, 2);
  CameraTexts& cameraTexts = texts ? *texts : once;
  std::string out;
  // Only a size hint: for 10 cameras it reserves 1024 + 5120 = 6144 bytes.
  out.reserve(1024 + s.Cameras.size() * 512);
  // The members one by one, as the writer lays out an object one level down.
  bool first = true;
  // The first call opens the object, so "Version" writes {, a newline and then "Version": indented
  // two spaces; every later call starts with a comma and a newline.
  const auto member = [&](std::string_view key) {
    out += first ? "{\n  \"" : ",\n  \"";
    first = false;
    out += key;
    out += "\": ";
  };
  member("Version");
  jsontext::AppendString(out, s.Version, style.escapeHtml);
  member("Window");
  // Level 1 indents the nested object one step deeper, to match the members written by hand.
  jsontext::AppendValue(out, s.Window, style, 1);
  member("View");
  jsontext::AppendString(out, s.View, style.escapeHtml);
  member("Language");
  jsontext::AppendString(out, s.Language, style.escapeHtml);
  member("ShowFirewallHint");
  out += s.ShowFirewallHint ? "true" : "false";
  member("DebugLogEnabled");
  out += s.DebugLogEnabled ? "true" : "false";
  member("FirewallFlag");
  jsontext::AppendString(out, s.FirewallFlag, style.escapeHtml);
  member("SearchInterval");
  out += std::to_string(s.SearchInterval);
  member("Cameras");
  // An empty list stays on one line as []; otherwise each camera goes on its own line indented
  // four spaces and the closing bracket sits back at two.
  if (s.Cameras.empty()) {
    out += "[]";
  } else {
    out += '[';
    for (size_t i = 0; i < s.Cameras.size(); ++i) {
      out += i ? ",\n    " : "\n    ";
      cameraTexts.Append(out, s.Cameras[i]);
    }
    out += "\n  ]";
  }
  // Sweep runs after every camera of this write has been appended.
  cameraTexts.Sweep();
  member("Interfaces");
  Json interfaces = Json::object();
  for (const auto& [key, config] : s.Interfaces) interfaces[key] = config;
  jsontext::AppendValue(out, interfaces, style, 1);
  // When the key is absent, reading keeps whatever list `into` already holds.
  if (!s.ScanRanges.empty()) {
    member("ScanRanges");
    Json ranges = Json::array();
    for (const auto& range : s.ScanRanges) ranges.push_back(range);
    jsontext::AppendValue(out, ranges, style, 1);
  }
  out += "\n}";
  return out;
}

Error readSettingsText(std::string_view text, Settings& into) {
  Json parsed;
  try {
    // A hand edit in another encoding should not cost the whole file.
    parsed = Json::parse(jsontext::SanitizeUtf8(text));
  } catch (const Json::exception& e) {
    return Error(e.what());
  }
  // A file holding just null is accepted and changes nothing, since readObject returns at once.
  if (!parsed.is_object() && !parsed.is_null()) return Error("settings text is not a JSON object");
  // Works on a copy, so an InvalidValue thrown halfway leaves `into` untouched.
  Settings result = into;
  try {
    readSettings(parsed, result);
  } catch (const InvalidValue& e) {
    return Error(e.what);
  }
  into = std::move(result);
  return {};
}

void applyDefaults(Settings& s, std::string_view firewallState) {
  s.Version = kSettingsVersion;
  // Only zero is replaced, so a negative interval stays as stored.
  if (s.SearchInterval == 0) s.SearchInterval = 5;
  // The window is reset only when both sizes are zero; a window with just one zero size keeps its
  // values.
  if (s.Window.Width == 0 && s.Window.Height == 0) s.Window = DefaultSettings().Window;
  if (firewallState == kFirewallNotChecked) {
    // the user's decision stays as stored
  } else if (firewallState == firewall::kCorrect) {
    s.FirewallFlag = firewall::kCorrect;
  } else if (firewallState == firewall::kNotSet && s.FirewallFlag == firewall::kNotSet) {
    // the user declined the rule, and it is still absent
  } else {
    s.FirewallFlag = firewall::kNotDecided;
  }
}

}  // namespace velvo::settings
