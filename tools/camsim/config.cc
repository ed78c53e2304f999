/*
 * Turns the command line and an optional JSON config file into a Config of global settings and
 * simulated cameras. ParseCommandLine fills a CommandLine through the ValuedOptions setters,
 * ReadConfigFile parses the file, and BuildConfig uses Prefer to pick flag over file over default
 * for each setting. The Get* and CheckKeys helpers throw ConfigError at the first bad key or
 * value, and BuildConfig's function-try-block turns it into a Result error. Listed cameras come
 * first. PlanAddresses then gives the generated ones addresses that pass over the listed ones, and
 * all cameras share one numbering for the serial and unique-ID patterns.
 */
#include "config.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>

namespace velvo::camsim {
namespace {

// Defaults for generated cameras, used when neither a flag nor the file's "generate" or global
// keys give a value.
constexpr const char* kDefaultFirstIp = "10.1.0.10";
constexpr const char* kDefaultNetmask = "255.255.255.0";
constexpr const char* kDefaultSerialPattern = "SIM%06d";
constexpr const char* kDefaultUniqueIdPattern = "UID-SIM-%06d";
constexpr const char* kDefaultFirmware = "2.4.1";
// Upper bound for both --count and generate.count, checked by Number and GetInt alike.
constexpr int kMaxCameras = 1000000;

// A few product lines, and one camera in service mode, so a generated fleet
// shows every kind the manager's list distinguishes.
const std::vector<std::string> kBuiltInModels = {"VZ-100", "VZ-300 Dome", "VZ-500 PTZ", "VX-20 Thermal",
                                                 "VZ-200 (Service)"};

// Parsing stops at the first problem; the message names where it is.
struct ConfigError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Accepts only when from_chars consumes the whole text and the value lies in [min, max]. For
// example, "7x" stops at 'x' and fails the end check, "-1" parses but falls below a min of 0, and
// "" fails with invalid_argument.
std::optional<int64_t> ParseInt(std::string_view text, int64_t min, int64_t max) {
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) return std::nullopt;
  return value;
}

std::optional<uint32_t> ParseIPv4(std::string_view text) {
  in_addr addr{};
  if (inet_pton(AF_INET, std::string(text).c_str(), &addr) != 1) return std::nullopt;
  return ntohl(addr.s_addr);
}

// The inverse of ParseIPv4. INET_ADDRSTRLEN is large enough for the longest dotted form plus its
// terminator.
std::string FormatIPv4(uint32_t host) {
  in_addr addr{.s_addr = htonl(host)};
  char text[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &addr, text, sizeof text);
  return text;
}

// Any key not listed is an error rather than being ignored, so a typo such as "pasword" is
// reported instead of silently leaving the default in place.
void CheckKeys(const Json& object, std::initializer_list<std::string_view> allowed, const std::string& where) {
  for (const auto& [key, value] : object.items()) {
    if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
      throw ConfigError(where + ": unknown key \"" + key + "\"");
  }
}

// An absent key gives nullopt so the caller falls back. A present key of another JSON type throws
// with a dotted path, for example "config.cameras[0].name: expected a string".
std::optional<std::string> GetText(const Json& object, const char* key, const std::string& where) {
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (!it->is_string()) throw ConfigError(where + "." + key + ": expected a string");
  return it->get<std::string>();
}

std::optional<std::string> GetAddress(const Json& object, const char* key, const std::string& where) {
  auto text = GetText(object, key, where);
  // Only a present value is checked, so an absent key still yields nullopt.
  if (text && !IsIPv4(*text)) throw ConfigError(where + "." + key + ": expected a dotted IPv4 address");
  return text;
}

// Accepts JSON integers only: a float such as 80.5 or a string such as "3" matches neither branch,
// leaves value empty and throws. The error message names the allowed range.
std::optional<int64_t> GetInt(const Json& object, const char* key, const std::string& where, int64_t min,
                              int64_t max) {
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  std::optional<int64_t> value;
  // The unsigned value is compared with max before the cast, so a large unsigned number cannot
  // wrap to a negative int64_t. For example, 70000 against a max of 65535 leaves value empty and
  // throws.
  if (it->is_number_unsigned()) {
    if (it->get<uint64_t>() <= static_cast<uint64_t>(max)) value = static_cast<int64_t>(it->get<uint64_t>());
  } else if (it->is_number_integer()) {
    value = it->get<int64_t>();
  }
  if (!value || *value < min || *value > max) {
    throw ConfigError(where + "." + key + ": expected an integer from " + std::to_string(min) + " to " +
                      std::to_string(max));
  }
  return value;
}

// Adds the config location in front of FormatPattern's message and throws it as a ConfigError.
std::string Pattern(std::string_view pattern, int index, const std::string& where) {
  auto out = FormatPattern(pattern, index);
  if (out.err) throw ConfigError(where + ": " + out.err.Message());
  return out.value;
}

// The flag's value, else the file's, else the default. The file's value is
// read (and so checked) even when a flag overrides it.
template <class Flag, class FromFile, class Fallback>
FromFile Prefer(const std::optional<Flag>& flag, const std::optional<FromFile>& fromFile, Fallback fallback) {
  // The cast lets an int flag stand in for the file's int64_t, and lets a string-literal fallback
  // become a std::string.
  if (flag) return static_cast<FromFile>(*flag);
  return fromFile ? *fromFile : static_cast<FromFile>(fallback);
}

// The options that take a value, with how each is stored.
using Setter = std::function<bool(CommandLine&, const std::string&)>;

// Stores the text as given and never refuses it.
Setter Text(std::optional<std::string> CommandLine::*member) {
  return [member](CommandLine& cl, const std::string& v) {
    cl.*member = v;
    return true;
  };
}

// Stores the text but reports whether it is a dotted IPv4 address. On false, ParseCommandLine
// returns an error, so the stored text is not used.
Setter Address(std::optional<std::string> CommandLine::*member) {
  return [member](CommandLine& cl, const std::string& v) {
    cl.*member = v;
    return IsIPv4(v);
  };
}

// Stores the number only when it parses in full and lies within [min, max]. Repeating an option
// overwrites the earlier value.
Setter Number(std::optional<int> CommandLine::*member, int min, int max) {
  return [member, min, max](CommandLine& cl, const std::string& v) {
    const auto n = ParseInt(v, min, max);
    if (n) cl.*member = static_cast<int>(*n);
    return n.has_value();
  };
}

// Built once, on first use, as a function-local static. Keys are option names without the leading
// "--".
const std::map<std::string, Setter, std::less<>>& ValuedOptions() {
  static const std::map<std::string, Setter, std::less<>> options = {
      {"config", Text(&CommandLine::configFile)},
      {"count", Number(&CommandLine::count, 0, kMaxCameras)},
      {"first-ip", Address(&CommandLine::firstIp)},
      {"netmask", Address(&CommandLine::netmask)},
      {"password", Text(&CommandLine::password)},
      {"version", Text(&CommandLine::version)},
      {"lockout-attempts", Number(&CommandLine::lockoutAttempts, 0, std::numeric_limits<int>::max())},
      {"lockout-seconds", Number(&CommandLine::lockoutSeconds, 0, std::numeric_limits<int>::max())},
      {"assign-addresses", Text(&CommandLine::assignInterface)},
      {"udp-port", Number(&CommandLine::udpPort, 0, 65535)},
      {"http-port", Number(&CommandLine::httpPort, 0, 65535)},
      {"bind-udp", Address(&CommandLine::bindUdp)},
      {"model", Text(&CommandLine::model)},
      {"seed",
       [](CommandLine& cl, const std::string& v) {
         uint64_t seed = 0;
         // Parsing into an unsigned type refuses a leading '-', so "--seed -3" fails. Any trailing
         // character fails the end check.
         const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), seed);
         if (ec != std::errc() || end != v.data() + v.size()) return false;
         cl.seed = seed;
         return true;
       }},
  };
  return options;
}

}  // namespace

bool IsIPv4(std::string_view text) { return ParseIPv4(text).has_value(); }

// Names are matched exactly and with case, so "Silent" and "wrongtype" are refused.
std::optional<Fault> ParseFault(std::string_view text) {
  static const std::map<std::string, FaultKind, std::less<>> kinds = {
      {"none", FaultKind::kNone},           {"silent", FaultKind::kSilent},
      {"malformed", FaultKind::kMalformed}, {"oversized", FaultKind::kOversized},
      {"wrongType", FaultKind::kWrongType}, {"noAddress", FaultKind::kNoAddress},
  };
  if (const auto it = kinds.find(text); it != kinds.end()) return Fault{.kind = it->second};
  constexpr std::string_view kDelay = "delay:";
  // "delay" without a colon and "delay:" with nothing after it both fail. So do "delay:1s" and
  // "delay:600001".
  if (text.starts_with(kDelay)) {
    // Up to ten minutes: longer would only hold up the simulator's shutdown.
    if (const auto ms = ParseInt(text.substr(kDelay.size()), 0, 600000))
      return Fault{.kind = FaultKind::kDelay, .delayMs = static_cast<int>(*ms)};
  }
  return std::nullopt;
}

// Gives back the text ParseFault accepts, so a parse followed by a name round-trips, for example
// "delay:1500".
std::string FaultName(const Fault& fault) {
  switch (fault.kind) {
    case FaultKind::kNone: return "none";
    case FaultKind::kSilent: return "silent";
    case FaultKind::kDelay: return "delay:" + std::to_string(fault.delayMs);
    case FaultKind::kMalformed: return "malformed";
    case FaultKind::kOversized: return "oversized";
    case FaultKind::kWrongType: return "wrongType";
    case FaultKind::kNoAddress: return "noAddress";
  }
  // Reached only when kind holds a value outside the listed enumerators.
  return "none";
}

// Walks the pattern one character at a time. Plain text is copied, "%%" becomes '%', and each
// other '%' must be followed by an optional '0', up to a few width digits and 'd'. For example,
// "SIM%06d" with 7 reads zeroPad and width 6, then pads "7" to "000007".
Result<std::string> FormatPattern(std::string_view pattern, int index) {
  std::string out;
  int conversions = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      out += pattern[i];
      continue;
    }
    // An escaped percent is not a conversion, so "%%d" yields the literal "%d" with no conversion
    // and is refused.
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    size_t j = i + 1;
    const bool zeroPad = j < pattern.size() && pattern[j] == '0';
    if (zeroPad) ++j;
    size_t width = 0;
    // Reading stops once width reaches 100, so a long digit run cannot overflow. The next digit is
    // then not 'd', and the pattern is refused.
    while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && width < 100) {
      width = width * 10 + (pattern[j++] - '0');
    }
    // This refuses "%s", "%x", "%-5d", a trailing "%" or "SIM%0", and widths such as "%99d".
    if (j >= pattern.size() || pattern[j] != 'd' || width > 20) {
      return {{}, Error("pattern \"" + std::string(pattern) + "\": only %d, %Nd and %0Nd are understood")};
    }
    std::string digits = std::to_string(index);
    // Width pads but never truncates: "S%02d" with 123 gives "S123", and "%4d" with 3 gives "
    // 3".
    if (digits.size() < width) digits.insert(0, width - digits.size(), zeroPad ? '0' : ' ');
    out += digits;
    ++conversions;
    i = j;
  }
  // Zero conversions ("SIM") or several ("%d%d") are refused, because each camera's number must
  // show up exactly once.
  if (conversions != 1) {
    return {{}, Error("pattern \"" + std::string(pattern) + "\": needs exactly one %d for the camera's number")};
  }
  return {out, {}};
}

Result<std::vector<std::string>> PlanAddresses(std::string_view first, int count, const std::set<std::string>& taken) {
  const auto start = ParseIPv4(first);
  if (!start) return {{}, Error("\"" + std::string(first) + "\" is not a dotted IPv4 address")};
  std::vector<std::string> out;
  out.reserve(count);
  for (uint64_t next = *start; static_cast<int>(out.size()) < count; ++next) {
    if (next > 0xFFFFFFFFu) {
      return {{}, Error("not enough addresses from " + std::string(first) + " for " + std::to_string(count) +
                        " cameras")};
    }
    const auto lastOctet = next & 0xFF;
    // These skips and the taken addresses do not count toward count. A count of 0 returns an empty
    // list.
    if (lastOctet == 0 || lastOctet == 255) continue;
    std::string address = FormatIPv4(static_cast<uint32_t>(next));
    if (!taken.contains(address)) out.push_back(std::move(address));
  }
  return {out, {}};
}

// Stops at the first bad argument. A value follows either after the first '=' ("--password=a=b"
// gives "a=b") or as the next argument, which is taken even if it starts with "--".
Result<CommandLine> ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Refuses "stray", "-c" and a bare "--".
    if (!arg.starts_with("--") || arg.size() == 2) return {{}, Error("unexpected argument \"" + arg + "\"")};
    const size_t eq = arg.find('=');
    const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    std::optional<std::string> value;
    if (eq != std::string::npos) value = arg.substr(eq + 1);

    // These two are the only options without a value, and giving them one ("--no-http=1") is an
    // error.
    if (name == "help" || name == "no-http") {
      if (value) return {{}, Error("--" + name + " takes no value")};
      (name == "help" ? cl.help : cl.noHttp) = true;
      continue;
    }
    const auto option = ValuedOptions().find(name);
    if (option == ValuedOptions().end()) return {{}, Error("unknown option --" + name)};
    if (!value) {
      if (i + 1 >= args.size()) return {{}, Error("--" + name + " needs a value")};
      value = args[++i];
    }
    if (!option->second(cl, *value)) return {{}, Error("--" + name + ": invalid value \"" + *value + "\"")};
  }
  return {cl, {}};
}

// The defaults shown in parentheses are written here by hand, apart from the ones BuildConfig
// uses, so a change to either needs the other updated.
std::string Usage() {
  return R"(Usage: velvo-camsim [options]
Plays network cameras: answers discovery and IP-change requests on UDP and
serves each camera's device information, picture and page over HTTP.

  --config FILE              JSON file with global settings and cameras
  --count N                  generate N cameras (1; none when the config file
                             lists cameras and asks for no generated ones)
  --first-ip A.B.C.D         address of the first generated camera (10.1.0.10);
                             addresses ending in .0 or .255 are passed over
  --netmask M                netmask of generated cameras (255.255.255.0)
  --model NAME               one model for every camera
  --password P               camera password (admin)
  --version V                version of the IP-change exchange the cameras speak (2.0)
  --lockout-attempts N       failed password attempts before a block (3; 0: never)
  --lockout-seconds S        length of the block (300)
  --assign-addresses IFACE   give each camera's address to IFACE while running
                             (changes the host; meant for network namespaces)
  --udp-port PORT            discovery port (5056; 0: any)
  --http-port PORT           HTTP port of every camera (80; 0: any)
  --no-http                  no HTTP server
  --bind-udp ADDR            address of the discovery socket (0.0.0.0, which
                             also receives broadcasts)
  --seed N                   seed of the nonces, for repeatable runs
  --help                     this text

Options take their value as "--opt value" or "--opt=value" and override the
config file's global keys: password, version, lockoutAttempts, lockoutSeconds,
udpPort, httpPort, serialPattern ("SIM%06d"), uniqueIdPattern ("UID-SIM-%06d"),
"cameras": [{ip, netmask, serial, uniqueId, model, type, name, location,
firmware, password, version, fault}] and "generate": {count, firstIp, netmask,
models}. Faults: none, silent, delay:MS, malformed, oversized, wrongType, noAddress.

HTTP listens on every local address; a request is answered by the camera whose
address it reached (404 elsewhere and for silent cameras).

Prints "velvo-camsim ready: N cameras, udp PORT, http PORT" once listening;
ends on SIGINT or SIGTERM.
)";
}

// Reads the whole file before parsing it. Both an unreadable file and a parse error give a message
// that starts with the path.
Result<Json> ReadConfigFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {{}, Error(path + ": cannot be read")};
  std::stringstream text;
  text << in.rdbuf();
  try {
    return {Json::parse(text.str()), {}};
  } catch (const Json::exception& e) {
    return {{}, Error(path + ": " + e.what())};
  }
}

// Every ConfigError thrown by the helpers ends in the catch below, so the first problem becomes
// this Result's error. Callers without a file pass an empty object.
Result<Config> BuildConfig(const CommandLine& cl, const Json& file) try {
  if (!file.is_object()) throw ConfigError("config: expected one JSON object");
  CheckKeys(file,
            {"password", "version", "lockoutAttempts", "lockoutSeconds", "udpPort", "httpPort", "serialPattern",
             "uniqueIdPattern", "cameras", "generate"},
            "config");
  const std::string where = "config";
  Config config;
  // Password and version are not Config fields. They reach the cameras through the defaults
  // lambda, where a listed camera's own value can still replace them.
  const std::string password = Prefer(cl.password, GetText(file, "password", where), "admin");
  const std::string version = Prefer(cl.version, GetText(file, "version", where), "2.0");
  // Limiting the file's values to the int range keeps the casts to int below lossless. The flags
  // are already ints.
  const int64_t intMax = std::numeric_limits<int>::max();
  config.lockoutAttempts =
      static_cast<int>(Prefer(cl.lockoutAttempts, GetInt(file, "lockoutAttempts", where, 0, intMax), 3));
  config.lockoutSeconds =
      static_cast<int>(Prefer(cl.lockoutSeconds, GetInt(file, "lockoutSeconds", where, 0, intMax), 300));
  // Both sources cap ports at 65535, so the cast to uint16_t cannot truncate.
  config.udpPort = static_cast<uint16_t>(Prefer(cl.udpPort, GetInt(file, "udpPort", where, 0, 65535), 5056));
  config.httpPort = static_cast<uint16_t>(Prefer(cl.httpPort, GetInt(file, "httpPort", where, 0, 65535), 80));
  config.http = !cl.noHttp;
  // These come only from the command line and have no file key.
  config.bindUdp = cl.bindUdp.value_or("0.0.0.0");
  config.assignInterface = cl.assignInterface.value_or("");
  config.seed = cl.seed;

  const std::string serialPattern = GetText(file, "serialPattern", where).value_or(kDefaultSerialPattern);
  const std::string uniqueIdPattern = GetText(file, "uniqueIdPattern", where).value_or(kDefaultUniqueIdPattern);
  // Each pattern is tried once with number 1, so a bad pattern is reported even when no camera
  // gets built, for example with "cameras": [] and no count.
  Pattern(serialPattern, 1, where + ".serialPattern");
  Pattern(uniqueIdPattern, 1, where + ".uniqueIdPattern");

  // An empty object lets the finds below come up empty when the file has no "generate" section.
  Json generate = Json::object();
  if (const auto it = file.find("generate"); it != file.end()) {
    if (!it->is_object()) throw ConfigError("config.generate: expected an object");
    generate = *it;
    CheckKeys(generate, {"count", "firstIp", "netmask", "models"}, "config.generate");
  }
  std::vector<std::string> models = kBuiltInModels;
  if (const auto it = generate.find("models"); it != generate.end()) {
    // An empty list is refused because the defaults lambda picks a model by taking the camera
    // number modulo models.size().
    if (!it->is_array() || it->empty()) throw ConfigError("config.generate.models: expected a list of model names");
    models.clear();
    for (const auto& m : *it) {
      if (!m.is_string()) throw ConfigError("config.generate.models: expected a list of model names");
      models.push_back(m.get<std::string>());
    }
  }
  // The file's netmask and firstIp are checked even when a flag overrides them.
  const std::string netmask = Prefer(cl.netmask, GetAddress(generate, "netmask", "config.generate"), kDefaultNetmask);
  const std::string firstIp = Prefer(cl.firstIp, GetAddress(generate, "firstIp", "config.generate"), kDefaultFirstIp);

  // An empty array stands in for a missing "cameras" key, so the loop below runs zero times.
  const Json noCameras = Json::array();
  const Json* listed = &noCameras;
  if (const auto it = file.find("cameras"); it != file.end()) {
    if (!it->is_array()) throw ConfigError("config.cameras: expected a list");
    listed = &*it;
  }
  // A file that lists cameras generates none unless asked to.
  const int count = static_cast<int>(
      Prefer(cl.count, GetInt(generate, "count", "config.generate", 0, kMaxCameras), file.contains("cameras") ? 0 : 1));

  // Cameras are numbered in order, listed ones first, so the patterns give
  // every camera its own serial and unique ID.
  const auto defaults = [&](int number) {
    // The number starts at 1. With the five built-in models, camera 6 takes (6 - 1) % 5 = 0,
    // "VZ-100", and the serial "SIM000006". A --model flag replaces the cycle.
    return CameraSpec{
        .netmask = netmask,
        .serial = Pattern(serialPattern, number, where + ".serialPattern"),
        .uniqueId = Pattern(uniqueIdPattern, number, where + ".uniqueIdPattern"),
        .model = cl.model.value_or(models[(number - 1) % models.size()]),
        .type = "Camera",
        .name = "Camera " + std::to_string(number),
        .location = "Lab",
        .firmware = kDefaultFirmware,
        .password = password,
        .version = version,
    };
  };

  // Holds the listed cameras' addresses, so PlanAddresses passes over them.
  std::set<std::string> taken;
  for (size_t i = 0; i < listed->size(); ++i) {
    const Json& entry = (*listed)[i];
    const std::string at = "config.cameras[" + std::to_string(i) + "]";
    if (!entry.is_object()) throw ConfigError(at + ": expected an object");
    CheckKeys(entry,
              {"ip", "netmask", "serial", "uniqueId", "model", "type", "name", "location", "firmware", "password",
               "version", "fault"},
              at);
    // Numbered by position, so an entry without a serial still gets its own, for example
    // "SIM000002" for the second entry.
    CameraSpec camera = defaults(static_cast<int>(i) + 1);
    const auto ip = GetAddress(entry, "ip", at);
    if (!ip) throw ConfigError(at + ".ip: required");
    camera.ip = *ip;
    // Replaces a field only when the key is present. A non-string value throws.
    const auto take = [&](const char* key, std::string& field) {
      if (auto v = GetText(entry, key, at)) field = *v;
    };
    camera.netmask = GetAddress(entry, "netmask", at).value_or(camera.netmask);
    take("serial", camera.serial);
    take("uniqueId", camera.uniqueId);
    take("model", camera.model);
    // --model beats a camera's own model, whereas --password only changes the default that a
    // camera's own password replaces.
    if (cl.model) camera.model = *cl.model;
    take("type", camera.type);
    take("name", camera.name);
    take("location", camera.location);
    take("firmware", camera.firmware);
    take("password", camera.password);
    take("version", camera.version);
    if (const auto fault = GetText(entry, "fault", at)) {
      const auto parsed = ParseFault(*fault);
      if (!parsed) throw ConfigError(at + ".fault: unknown fault \"" + *fault + "\"");
      camera.fault = *parsed;
    }
    taken.insert(camera.ip);
    config.cameras.push_back(std::move(camera));
  }

  auto addresses = PlanAddresses(firstIp, count, taken);
  if (addresses.err) throw ConfigError(addresses.err.Message());
  for (const std::string& ip : addresses.value) {
    // Numbering continues after the listed cameras: with two listed, the first generated camera is
    // number 3, "SIM000003" and "Camera 3".
    CameraSpec camera = defaults(static_cast<int>(config.cameras.size()) + 1);
    camera.ip = ip;
    config.cameras.push_back(std::move(camera));
  }
  return {config, {}};
} catch (const ConfigError& e) {
  return {{}, Error(e.what())};
}

}  // namespace velvo::camsim
