/*
 * Checks and changes the Linux host firewall for the UDP range kFirstPort to kLastPort, through
 * firewalld or ufw. DetectBackend picks the front-end; Check reads the state without root, over
 * the system bus for firewalld; AddRule and DeleteRule need root, run firewall-cmd,
 * firewall-offline-cmd or ufw, and keep a receipt at kReceiptPath that Check believes only when
 * root owns it and only root may write it. Elevate starts this program through pkexec with an add
 * or delete option and offers a sudo command when that cannot work. Every file, bus and program
 * access goes through the System hooks.
 */
#include "backend/firewallCheck/linuxFirewall.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <utility>

#include "backend/firewallStates/firewallStates.h"
#include "base/jsonText.h"
#include "base/logging.h"

namespace velvo::firewall::linuxfw {


namespace {

// One range in three spellings: kPortRange as "first-last", firewalld's "first-last/udp" and ufw's
// "first:last"; a range 1000 to 1010 would give 1000-1010, 1000-1010/udp and 1000:1010.
const std::string kPortRange = std::to_string(kFirstPort) + "-" + std::to_string(kLastPort);
const std::string kFirewalldPorts = kPortRange + "/udp";
const std::string kUfwPorts = std::to_string(kFirstPort) + ":" + std::to_string(kLastPort);

// Trims ASCII whitespace from both ends; an all-blank string gives "".
std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// Lowers byte by byte, which is enough for the ASCII values compared here.
std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A failure to start wins over the status; otherwise the trimmed error output is added, or
// standard output when the error output is empty, as in "ufw ended with status 1: <text>".
std::string describe(const std::string& tool, const ProgramRun& r) {
  if (r.err) return tool + ": " + r.err.Message();
  std::string text = tool + " ended with status " + std::to_string(r.status);
  const std::string said = trim(r.errorOutput.empty() ? r.output : r.errorOutput);
  if (!said.empty()) text += ": " + said;
  return text;
}

// One busctl call on the system bus. Interactive authorisation is off: by
// default busctl allows it, and firewalld would then let polkit pop up a
// password dialog for a mere query.
Result<Json> busCall(const System& sys, const std::string& busctl, std::vector<std::string> call) {
  // Precondition: call holds at least destination, object path, interface and method, because the
  // error text reads args[5] and args[8], the destination and the method after the five fixed
  // options. Each call times out after ten seconds.
  std::vector<std::string> args = {"--system", "--json=short", "--allow-interactive-authorization=no",
                                   "--timeout=10", "call"};
  args.insert(args.end(), std::make_move_iterator(call.begin()), std::make_move_iterator(call.end()));
  const ProgramRun r = sys.run(busctl, args);
  // A non-zero status is an error even with output; only a zero status reaches JSON parsing.
  if (r.err || r.status != 0) return {{}, Error(describe("busctl " + args[5] + " " + args[8], r))};
  return BusctlData(r.output);
}

// The first value of the answer must be a string, as a zone name is; an empty answer is an error.
Result<std::string> busString(const System& sys, const std::string& busctl, std::vector<std::string> call) {
  auto data = busCall(sys, busctl, std::move(call));
  if (data.err) return {{}, data.err};
  if (data.value.empty() || !data.value[0].is_string()) return {{}, Error("busctl: not a string answer")};
  return {data.value[0].get<std::string>(), {}};
}

// Builds busctl arguments for a firewalld method: destination, object path, interface, method,
// then the signature and values given in args, as in {"s", name}.
std::vector<std::string> firewalldCall(std::string_view iface, std::string method, std::vector<std::string> args) {
  std::vector<std::string> call = {kFirewalldBusName, "/org/fedoraproject/FirewallD1", std::string(iface),
                                   std::move(method)};
  call.insert(call.end(), args.begin(), args.end());
  return call;
}

// The names of the interfaces that carry IPv4 (loopback aside): the ones
// the cameras answer on.
Result<std::vector<std::string>> ipv4Interfaces(const System& sys) {
  // The list can name an interface once per address, so names are deduplicated in first-seen
  // order; entries without a name are skipped too.
  auto list = sys.interfaces();
  if (list.err) return {{}, list.err};
  std::vector<std::string> names;
  for (const auto& a : list.value) {
    if (!a.ipv4 || a.loopback || a.interfaceName.empty()) continue;
    if (std::find(names.begin(), names.end(), a.interfaceName) == names.end()) names.push_back(a.interfaceName);
  }
  return {names, {}};
}

// Keeps first-seen order, dropping duplicates.
void addUnique(std::vector<std::string>& list, const std::string& value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

// The zones that filter the IPv4 interfaces: each interface's zone, or the
// default zone for one bound to none (`zoneOf` answers "" then). The default
// zone is asked for once, and only when needed.
Result<std::vector<std::string>> zonesOf(const System& sys,
                                         const std::function<Result<std::string>(const std::string&)>& zoneOf,
                                         const std::function<Result<std::string>()>& defaultZoneOf) {
  // Example: eth0 in "home", wlan0 in none and default "public" give {home, public}. With no IPv4
  // interface at all, the default zone alone is returned. Any lookup error ends the call with that
  // error and no zones.
  auto names = ipv4Interfaces(sys);
  if (names.err) return {{}, names.err};
  std::vector<std::string> zones;
  std::optional<std::string> defaultZone;
  // Caches the default zone after its first successful read, so it is asked for at most once per
  // call.
  const auto fallback = [&]() -> Result<std::string> {
    if (!defaultZone) {
      auto z = defaultZoneOf();
      if (z.err) return z;
      defaultZone = z.value;
    }
    return {*defaultZone, {}};
  };
  for (const auto& name : names.value) {
    auto zone = zoneOf(name);
    if (zone.err) return {{}, zone.err};
    if (zone.value.empty()) {
      zone = fallback();
      if (zone.err) return {{}, zone.err};
    }
    addUnique(zones, zone.value);
  }
  if (names.value.empty()) {
    auto zone = fallback();
    if (zone.err) return {{}, zone.err};
    addUnique(zones, zone.value);
  }
  return {zones, {}};
}

// The zones, as firewalld answers over the bus.
Result<std::vector<std::string>> zonesOverBus(const System& sys, const std::string& busctl) {
  return zonesOf(
      sys,
      [&](const std::string& name) {
        // The interface name goes as a string argument to getZoneOfInterface on the zone
        // interface; an empty answer sends zonesOf to the default zone.
        return busString(sys, busctl,
                         firewalldCall(std::string(kFirewalldBusName) + ".zone", "getZoneOfInterface", {"s", name}));
      },
      [&] { return busString(sys, busctl, firewalldCall(kFirewalldBusName, "getDefaultZone", {})); });
}

// Whether polkit lets this process read firewalld's zone settings without
// asking anyone. firewalld itself asks polkit with interaction allowed, so
// a query that needs authentication would pop up a password dialog.
bool readsZonesWithoutAsking(const System& sys, const std::string& busctl, std::string& why) {
  // Asks CheckAuthorization for this process, a "unix-process" subject with pid, start time and
  // uid, and the firewalld config-info action, with no details, flags 0 so no interaction is
  // allowed, and no cancellation id. The first answer value is a struct whose first member says
  // whether the process is authorised.
  auto answer = busCall(sys, busctl,
                        {"org.freedesktop.PolicyKit1", "/org/freedesktop/PolicyKit1/Authority",
                         "org.freedesktop.PolicyKit1.Authority", "CheckAuthorization", "(sa{sv})sa{ss}us",
                         "unix-process", "3", "pid", "u", sys.processId(), "start-time", "t",
                         sys.processStartTime(), "uid", "i", sys.userId(), kFirewalldConfigInfoAction, "0", "0", ""});
  if (answer.err) {
    why = "polkit could not be asked: " + answer.err.Message();
    return false;
  }
  const Json& v = answer.value;
  // Anything else, such as an empty answer, extra values or a non-boolean first member, counts as
  // not understood, and reading is treated as closed.
  if (v.size() == 1 && v[0].is_array() && !v[0].empty() && v[0][0].is_boolean()) {
    if (v[0][0].get<bool>()) return true;
    why = "reading the zones needs authentication";
    return false;
  }
  why = "polkit's answer was not understood";
  return false;
}

// Needs the file to exist, be owned by uid 0 and carry no group or other write bit (022); mode
// 0644 passes, 0664 fails.
bool onlyRootWrites(const FileInfo& info) { return info.exists && info.ownerUid == 0 && (info.mode & 022) == 0; }
// A folder never counts as a trustworthy file.
bool trustworthy(const FileInfo& info) { return !info.folder && onlyRootWrites(info); }

// The program and the folder it sits in: whoever may write either may put
// another program in its place.
bool onlyRootMayReplace(const System& sys, const std::string& path) {
  // A name without a slash is refused. For "/x" the folder is "/", for "/opt/app/bin/x" it is
  // "/opt/app/bin"; only that immediate folder is checked, and it must be a folder only root
  // writes.
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return false;
  const FileInfo folder = sys.fileInfo(slash == 0 ? "/" : path.substr(0, slash));
  return trustworthy(sys.fileInfo(path)) && folder.folder && onlyRootWrites(folder);
}

// The receipt, when there is one to believe. `state` is set when the
// receipt itself makes the check fail.
std::optional<Receipt> readReceipt(const System& sys, std::string& reason, bool& broken) {
  // A missing receipt is not broken: nullopt with broken false and reason untouched. A receipt
  // that is not trustworthy, cannot be read or cannot be parsed sets broken and reason, and
  // callers report kError.
  broken = false;
  const FileInfo info = sys.fileInfo(kReceiptPath);
  if (!info.exists) return std::nullopt;
  if (!trustworthy(info)) {
    reason = std::string(kReceiptPath) + " is not a root-owned file that only root may write";
    broken = true;
    return std::nullopt;
  }
  auto text = sys.readFile(kReceiptPath);
  if (text.err) {
    reason = "the receipt cannot be read: " + text.err.Message();
    broken = true;
    return std::nullopt;
  }
  auto receipt = ParseReceipt(text.value);
  if (receipt.err) {
    reason = "the receipt cannot be understood: " + receipt.err.Message();
    broken = true;
    return std::nullopt;
  }
  return receipt.value;
}

CheckOutcome checkFirewalld(const System& sys, const std::string& busctl) {
  // The zones come first; neither the direct check nor the receipt check can run without them.
  auto zones = zonesOverBus(sys, busctl);
  if (zones.err) return {kError, "the zones of the interfaces cannot be read: " + zones.err.Message()};

  std::string why;
  // When polkit lets this process read, each zone's settings decide directly; the first zone that
  // does not let the answers in gives kNotSet, and a read failure gives kError.
  if (readsZonesWithoutAsking(sys, busctl, why)) {
    for (const auto& zone : zones.value) {
      auto settings = busCall(sys, busctl,
                              firewalldCall(std::string(kFirewalldBusName) + ".zone", "getZoneSettings2", {"s", zone}));
      if (settings.err) return {kError, "zone " + zone + " cannot be read: " + settings.err.Message()};
      if (settings.value.empty() || !ZoneLetsAnswersIn(settings.value[0])) {
        return {kNotSet, "firewalld zone " + zone + " drops the cameras' answers"};
      }
    }
    return {kCorrect, "every interface's firewalld zone lets the cameras' answers in"};
  }

  // The zones' contents are closed to us: the receipt says what the
  // elevated instance did, and the service must still be known.
  std::string reason;
  bool broken = false;
  // On the receipt path a broken receipt is kError, none or one for ufw is kNotSet, and each
  // current zone must be among the receipt's zones; a zone that filters an interface now but is
  // missing from the receipt gives kNotSet.
  const auto receipt = readReceipt(sys, reason, broken);
  if (broken) return {kError, reason};
  if (!receipt) return {kNotSet, why + ", and there is no receipt of an added rule"};
  if (receipt->backend != Backend::Firewalld) return {kNotSet, "the receipt is for another firewall"};
  for (const auto& zone : zones.value) {
    if (std::find(receipt->zones.begin(), receipt->zones.end(), zone) == receipt->zones.end()) {
      return {kNotSet, "the rule was added before zone " + zone + " filtered an interface"};
    }
  }
  // Only a receipt that recorded the service also needs firewalld to still list it.
  if (receipt->service) {
    auto services = busCall(sys, busctl, firewalldCall(kFirewalldBusName, "listServices", {}));
    if (services.err) return {kError, "firewalld's services cannot be listed: " + services.err.Message()};
    // A missing or non-array list counts as the service being unknown.
    const Json& list = services.value.empty() ? Json::array() : services.value[0];
    if (!list.is_array() || std::find(list.begin(), list.end(), Json(kServiceName)) == list.end()) {
      return {kNotSet, std::string("firewalld no longer knows the service ") + kServiceName};
    }
  }
  return {kCorrect, why + "; the receipt covers every interface's zone"};
}

CheckOutcome checkUfw(const System& sys) {
  auto defaults = sys.readFile(kUfwDefaultsPath);
  if (defaults.err) return {kError, std::string(kUfwDefaultsPath) + " cannot be read: " + defaults.err.Message()};
  // A missing key reads as "", which is not accept; letter case is ignored, so "ACCEPT" passes. An
  // accepting default policy needs no receipt.
  if (lower(ConfigValue(defaults.value, "DEFAULT_INPUT_POLICY").value_or("")) == "accept") {
    return {kCorrect, "ufw accepts incoming traffic by default"};
  }
  std::string reason;
  bool broken = false;
  const auto receipt = readReceipt(sys, reason, broken);
  if (broken) return {kError, reason};
  // A firewalld receipt does not count for ufw.
  if (receipt && receipt->backend == Backend::Ufw) return {kCorrect, "ufw has our rule (receipt)"};
  return {kNotSet, "ufw drops incoming traffic and our rule was not added"};
}

// Replaces the lookup's error with one that names the folders, so the message is the same whatever
// the lookup reported.
Result<std::string> tool(const System& sys, std::string_view name) {
  auto path = sys.findTool(name);
  if (path.err) return {{}, Error(std::string(name) + " not found in /usr/sbin, /usr/bin, /sbin or /bin")};
  return path;
}

// Runs the commands in order and stops at the first failure; commands already run stay applied. An
// empty list succeeds without running anything.
Error runAll(const System& sys, const std::string& program, const std::vector<std::vector<std::string>>& commands) {
  for (const auto& args : commands) {
    logging::Info("Changing the firewall", "program", program, "args", args);
    const ProgramRun r = sys.run(program, args);
    if (r.err || r.status != 0) return Error(describe(program, r));
  }
  return {};
}

// The zones, as firewall-cmd answers (root).
Result<std::vector<std::string>> zonesOverCommand(const System& sys, const std::string& fwcmd) {
  return zonesOf(
      sys,
      [&](const std::string& name) -> Result<std::string> {
        // Status 2 and "no zone": the interface is in the default zone.
        const ProgramRun r = sys.run(fwcmd, {"--get-zone-of-interface=" + name});
        if (r.err) return {{}, Error(describe(fwcmd, r))};
        // Any non-zero status, not only 2, is read as "in the default zone"; only a failure to
        // start is an error.
        return {r.status == 0 ? trim(r.output) : "", {}};
      },
      [&]() -> Result<std::string> {
        // The default zone, unlike an interface's zone, must be read with status 0.
        const ProgramRun r = sys.run(fwcmd, {"--get-default-zone"});
        if (r.err || r.status != 0) return {{}, Error(describe(fwcmd, r))};
        return {trim(r.output), {}};
      });
}

// The same words serve both add, run as given, and delete, run with "delete" in front, so ufw
// finds exactly the rule that was added; its ports use ufw's colon spelling.
std::vector<std::string> ufwRule() {
  return {"allow", "in", "proto", "udp", "from", "any", "to", "0.0.0.0/0", "port", kUfwPorts, "comment", kUfwComment};
}

// AddRule and DeleteRule call this before any detection or program run.
Error requireRoot(const System& sys) {
  if (sys.isRoot()) return {};
  return Error("changing the firewall needs root: start this through pkexec or sudo");
}

// A previous receipt, when it is ours to extend (a broken one is replaced).
std::optional<Receipt> previousReceipt(const System& sys) {
  // A broken receipt is treated like none, so AddRule overwrites it; the reason is discarded.
  std::string reason;
  bool broken = false;
  return readReceipt(sys, reason, broken);
}

// Our rule in firewalld, in the form this version adds (the port range)
// and in the form older ones did (the package's service, which must be
// named by no zone once its file is gone), from every zone that holds it.
// Online: at runtime and permanently, through firewall-cmd. Offline
// (firewalld stopped): firewall-offline-cmd edits the permanent
// configuration, which firewalld starts with.
Error removeFromFirewalld(const System& sys, const std::string& cmd, bool offline) {
  // Online the runtime layer comes first, then the permanent one; offline there is one layer,
  // since firewall-offline-cmd edits only the permanent configuration. A failure in the runtime
  // layer leaves the permanent one untouched.
  const std::vector<std::vector<std::string>> layers =
      offline ? std::vector<std::vector<std::string>>{{}} : std::vector<std::vector<std::string>>{{}, {"--permanent"}};
  for (const auto& layer : layers) {
    std::vector<std::string> listArgs = layer;
    listArgs.push_back("--list-all-zones");
    // Each layer lists its own zones, because runtime and permanent contents can differ.
    const ProgramRun listing = sys.run(cmd, listArgs);
    if (listing.err || listing.status != 0) return Error(describe(cmd, listing));
    std::vector<std::vector<std::string>> commands;
    for (const ZoneEntries& zone : ParseZoneListing(listing.output)) {
      const auto removal = [&](const std::string& what) {
        std::vector<std::string> c = layer;
        c.push_back("--zone=" + zone.name);
        c.push_back(what);
        commands.push_back(std::move(c));
      };
      // A zone can hold the service, the port range or both, and gets one removal command for
      // each; zones holding neither get none.
      if (std::find(zone.services.begin(), zone.services.end(), kServiceName) != zone.services.end()) {
        // firewall-offline-cmd's own name for it: its --remove-service is
        // the default zone's.
        removal((offline ? "--remove-service-from-zone=" : "--remove-service=") + std::string(kServiceName));
      }
      if (std::find(zone.ports.begin(), zone.ports.end(), kFirewalldPorts) != zone.ports.end()) {
        removal("--remove-port=" + kFirewalldPorts);
      }
    }
    if (Error err = runAll(sys, cmd, commands)) return err;
  }
  return {};
}

}  // namespace

std::string_view BackendName(Backend b) {
  // Backend::None and any value outside the enum both give "none".
  switch (b) {
    case Backend::Firewalld:
      return "firewalld";
    case Backend::Ufw:
      return "ufw";
    case Backend::None:
      break;
  }
  return "none";
}

std::vector<ZoneEntries> ParseZoneListing(std::string_view text) {
  std::vector<ZoneEntries> zones;
  size_t pos = 0;
  // A line starting without whitespace opens a zone named by its first word; indented "key:
  // values" lines add to the last zone, for services and ports only. Lines before the first zone
  // and other keys are skipped. Example: "public (active)", "  services: ssh", "  ports:
  // 1000-1010/udp 53/udp" give public with services {ssh} and ports {1000-1010/udp, 53/udp}.
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    // end + 1 may pass the size on the last line, which ends the loop.
    pos = end + 1;
    if (trim(line).empty()) continue;
    // line[0] exists here because a line that trims to empty was skipped above.
    if (!std::isspace(static_cast<unsigned char>(line[0]))) {
      // "public" or "public (default, active)"
      zones.push_back({.name = trim(line.substr(0, line.find(' ')))});
      continue;
    }
    if (zones.empty()) continue;
    const std::string entry = trim(line);
    const size_t colon = entry.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = entry.substr(0, colon);
    std::vector<std::string>* list = key == "services" ? &zones.back().services
                                     : key == "ports"  ? &zones.back().ports
                                                       : nullptr;
    if (!list) continue;
    size_t word = colon + 1;
    // Only spaces separate values; runs of them are skipped, so no empty value is pushed.
    while (word < entry.size()) {
      while (word < entry.size() && entry[word] == ' ') ++word;
      const size_t stop = std::min(entry.find(' ', word), entry.size());
      if (stop > word) list->push_back(entry.substr(word, stop - word));
      word = stop;
    }
  }
  return zones;
}

std::optional<std::string> ConfigValue(std::string_view text, std::string_view key) {
  std::optional<std::string> value;
  size_t pos = 0;
  // Uses <= so the text after the last newline, or an empty text, is still read once. Lines are
  // trimmed, blank ones and those starting with '#' are skipped, and the key is compared after
  // trimming, so "ENABLED = yes" matches ENABLED.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string line = trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos || trim(std::string_view(line).substr(0, eq)) != key) continue;
    std::string v = trim(std::string_view(line).substr(eq + 1));
    // One pair of matching outer quotes is removed: "yes" and 'yes' both give yes, while a value
    // opened and closed by different quotes is kept as it is.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    value = v;  // the last assignment wins, as when the shell reads it
  }
  // nullopt when no line sets the key; an empty value is a value, not nullopt.
  return value;
}

Result<Json> BusctlData(std::string_view output) {
  // Parses without exceptions: invalid JSON comes back as a discarded value, which is turned into
  // an error here.
  Json parsed = Json::parse(output, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return {{}, Error("busctl's answer is not JSON")};
  auto it = parsed.find("data");
  // busctl's JSON answers carry the reply values in a "data" array; callers index it by position.
  if (it == parsed.end() || !it->is_array()) return {{}, Error("busctl's answer holds no data")};
  return {*it, {}};
}

bool PortsCover(const std::vector<std::string>& udpPorts, int first, int last) {
  // Each entry is "lo" or "lo-hi" in decimal; one with characters after a number, a reversed
  // range, or a number stoi cannot read is skipped, so "1000-1010" counts but "1000-1010x" and
  // "1010-1000" do not.
  std::vector<std::pair<int, int>> ranges;
  for (const auto& p : udpPorts) {
    const size_t dash = p.find('-');
    try {
      size_t used = 0;
      const std::string a = p.substr(0, dash);
      const int lo = std::stoi(a, &used);
      if (used != a.size()) continue;
      int hi = lo;
      if (dash != std::string::npos) {
        const std::string b = p.substr(dash + 1);
        hi = std::stoi(b, &used);
        if (used != b.size()) continue;
      }
      if (lo <= hi) ranges.emplace_back(lo, hi);
    } catch (const std::exception&) {
      continue;  // a port name firewalld would not accept either
    }
  }
  // After sorting by start, next is raised over each range that reaches it, and the first gap
  // stops the sweep. With first 1000 and last 1010, {"1005-1010", "1000-1004"} covers (next goes
  // to 1005, then 1011), while {"1000-1003", "1005-1010"} stops at 1004. An empty range, first
  // above last, counts as covered.
  std::sort(ranges.begin(), ranges.end());
  int next = first;  // the lowest port not yet covered
  for (const auto& [lo, hi] : ranges) {
    if (lo > next) break;
    next = std::max(next, hi + 1);
    if (next > last) return true;
  }
  return next > last;
}

bool ZoneLetsAnswersIn(const Json& zoneSettings) {
  if (!zoneSettings.is_object()) return false;
  // Each field is an object whose "data" member holds the value; a missing field, or one that is
  // not such an object, gives nullptr.
  const auto field = [&](const char* key) -> const Json* {
    auto it = zoneSettings.find(key);
    if (it == zoneSettings.end() || !it->is_object()) return nullptr;
    auto data = it->find("data");
    return data == it->end() ? nullptr : &*data;
  };
  // Three ways through, in order: target ACCEPT, the package's service listed, or UDP port entries
  // covering the whole range.
  if (const Json* target = field("target"); target && target->is_string() && *target == "ACCEPT") return true;
  if (const Json* services = field("services"); services && services->is_array()) {
    for (const auto& s : *services)
      if (s == kServiceName) return true;
  }
  std::vector<std::string> udp;
  if (const Json* ports = field("ports"); ports && ports->is_array()) {
    for (const auto& p : *ports) {
      // Port entries are [port, protocol] pairs; only UDP ones go to the coverage check, entries
      // of other protocols are ignored.
      if (p.is_array() && p.size() == 2 && p[0].is_string() && p[1] == "udp") udp.push_back(p[0].get<std::string>());
    }
  }
  return PortsCover(udp, kFirstPort, kLastPort);
}

std::string ReceiptText(const Receipt& r) {
  // backend and ports are written for both front-ends, zones and service only for firewalld;
  // ParseReceipt checks ports against kFirewalldPorts for ufw receipts too, so the two must stay
  // in step.
  Json j = {{"backend", std::string(BackendName(r.backend))}, {"ports", kFirewalldPorts}};
  if (r.backend == Backend::Firewalld) {
    j["zones"] = r.zones;
    j["service"] = r.service;
  }
  return j.dump(2) + "\n";
}

Result<Receipt> ParseReceipt(std::string_view text) {
  Json j = Json::parse(text, nullptr, false);
  // Invalid JSON is detected without an exception, as in BusctlData.
  if (j.is_discarded() || !j.is_object()) return {{}, Error("not a JSON object")};
  Receipt r;
  const std::string backend = j.value("backend", "");
  if (backend == "firewalld") {
    r.backend = Backend::Firewalld;
  } else if (backend == "ufw") {
    r.backend = Backend::Ufw;
  } else {
    return {{}, Error("unknown firewall \"" + backend + "\"")};
  }
  // A receipt for other ports was written by another version: it proves
  // nothing about the range this one needs.
  if (j.value("ports", "") != kFirewalldPorts) return {{}, Error("the receipt is for other ports")};
  if (r.backend == Backend::Firewalld) {
    auto zones = j.find("zones");
    // A firewalld receipt must carry a zones array of strings, though an empty array passes;
    // service defaults to false when absent.
    if (zones == j.end() || !zones->is_array()) return {{}, Error("no zones")};
    for (const auto& z : *zones) {
      if (!z.is_string()) return {{}, Error("a zone that is not a name")};
      r.zones.push_back(z.get<std::string>());
    }
    r.service = j.value("service", false);
  }
  return {r, {}};
}

std::string SudoCommand(const std::string& exePath, std::string_view option) {
  // Letters, digits and / . _ - + need no quoting, and an empty path is quoted. Anything else goes
  // in single quotes with each quote written as '\'' (close, escaped quote, reopen), so "/opt/my
  // app/x" gives "sudo '/opt/my app/x' --add-firewall-rules".
  const bool plain = !exePath.empty() && std::all_of(exePath.begin(), exePath.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '_' || c == '-' || c == '+';
  });
  std::string quoted;
  if (plain) {
    quoted = exePath;
  } else {
    quoted = "'";
    for (char c : exePath) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
  }
  return "sudo " + quoted + " " + std::string(option);
}

Backend DetectBackend(const System& sys, std::string& reason) {
  std::string notes;
  // firewalld is asked first; ufw is considered only when firewalld does not own its bus name or
  // cannot be asked. The notes gathered on the way are put before the final reason.
  if (auto busctl = sys.findTool("busctl"); busctl.err) {
    notes = "busctl is missing, so firewalld cannot be asked; ";
  } else {
    auto owned = busCall(sys, busctl.value,
                         {"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner", "s",
                          kFirewalldBusName});
    if (owned.err) {
      notes = "the system bus cannot be asked (" + owned.err.Message() + "); ";
    } else if (!owned.value.empty() && owned.value[0] == true) {
      reason = "firewalld owns its bus name";
      return Backend::Firewalld;
    } else {
      notes = "firewalld is not running; ";
    }
  }
  if (sys.fileInfo(kUfwConfPath).exists) {
    auto conf = sys.readFile(kUfwConfPath);
    if (conf.err) {
      notes += std::string(kUfwConfPath) + " cannot be read (" + conf.err.Message() + "); ";
    } else if (lower(ConfigValue(conf.value, "ENABLED").value_or("")) == "yes") {
      reason = notes + "ufw is enabled";
      return Backend::Ufw;
    } else {
      notes += "ufw is installed but not enabled; ";
    }
  }
  reason = notes +
           "no firewall front-end filters this machine; a hand-written nftables or iptables ruleset, if there is one, "
           "is its owner's to change";
  return Backend::None;
}

CheckOutcome Check(const System& sys) {
  std::string reason;
  switch (DetectBackend(sys, reason)) {
    case Backend::Firewalld: {
      // busctl is looked up again because DetectBackend does not hand back its path.
      auto busctl = sys.findTool("busctl");
      if (busctl.err) return {kError, "busctl is missing"};
      return checkFirewalld(sys, busctl.value);
    }
    case Backend::Ufw:
      return checkUfw(sys);
    case Backend::None:
      break;
  }
  // Backend::None reports kNotSupported with the reason DetectBackend gave.
  return {kNotSupported, reason};
}

Error AddRule(const System& sys, std::string& message) {
  if (Error err = requireRoot(sys)) return err;
  std::string reason;
  const Backend backend = DetectBackend(sys, reason);
  logging::Info("Adding the firewall rule", "firewall", std::string(BackendName(backend)), "reason", reason);
  Receipt receipt{.backend = backend};
  // The error for no front-end comes before any program is looked up or run.
  if (backend == Backend::None) return Error("nothing to add the rule to: " + reason);

  if (backend == Backend::Firewalld) {
    auto fwcmd = tool(sys, "firewall-cmd");
    if (fwcmd.err) return fwcmd.err;
    auto zones = zonesOverCommand(sys, fwcmd.value);
    if (zones.err) return zones.err;
    // Zones from a previous firewalld receipt are kept in the new one, though no command runs for
    // them here, so the receipt check in checkFirewalld still passes for zones covered before.
    receipt.zones = zones.value;
    if (auto old = previousReceipt(sys); old && old->backend == Backend::Firewalld) {
      for (const auto& z : old->zones) addUnique(receipt.zones, z);
    }
    // The port range itself, at runtime and permanently: a zone naming a
    // service from a file of the package would break firewalld once the
    // package is removed. A reload is never needed, and never done: it
    // would throw away the user's other runtime changes.
    std::vector<std::vector<std::string>> commands;
    // All runtime additions come before the permanent ones; runAll stops at the first failure, so
    // a later zone may be left without its permanent rule.
    for (const auto& z : zones.value) commands.push_back({"--zone=" + z, "--add-port=" + kFirewalldPorts});
    for (const auto& z : zones.value) {
      commands.push_back({"--permanent", "--zone=" + z, "--add-port=" + kFirewalldPorts});
    }
    if (Error err = runAll(sys, fwcmd.value, commands)) return err;
    message = "firewalld now lets the cameras' answers in (UDP " + kPortRange + ", zones:";
    for (const auto& z : zones.value) message += " " + z;
    message += ").";
  } else {
    auto ufw = tool(sys, "ufw");
    if (ufw.err) return ufw.err;
    // ufw gets one command, and its receipt holds no zones.
    if (Error err = runAll(sys, ufw.value, {ufwRule()})) return err;
    message = "ufw now lets the cameras' answers in (UDP " + kUfwPorts + ").";
  }
  // The receipt is written only after every command succeeded; a failure here is reported even
  // though the rule is active.
  if (Error err = sys.writeReceipt(kReceiptPath, ReceiptText(receipt))) {
    return Error("the rule is in place, but the receipt cannot be written: " + err.Message());
  }
  return {};
}

Error DeleteRule(const System& sys, std::string& message) {
  if (Error err = requireRoot(sys)) return err;
  std::string reason;
  const Backend backend = DetectBackend(sys, reason);
  logging::Info("Deleting the firewall rule", "firewall", std::string(BackendName(backend)), "reason", reason);

  // Every front-end that is there loses the rule, running or not: the
  // package's removal runs this, and a stopped firewalld starts with its
  // permanent configuration, a disabled ufw with its rules. One that fails
  // does not keep the rule in the others.
  std::vector<std::string> done;
  // Errors are gathered instead of returned at once, so every front-end present is tried.
  std::string failed;
  const auto outcome = [&](const std::string& name, const Error& err) {
    if (err) {
      failed += (failed.empty() ? "" : "; ") + err.Message();
    } else {
      done.push_back(name);
    }
  };
  if (backend == Backend::Firewalld) {
    auto fwcmd = tool(sys, "firewall-cmd");
    // A running firewalld is changed through firewall-cmd, at runtime and permanently; a missing
    // firewall-cmd counts as a failure.
    outcome("firewalld", fwcmd.err ? fwcmd.err : removeFromFirewalld(sys, fwcmd.value, false));
  } else if (auto offline = sys.findTool("firewall-offline-cmd"); !offline.err) {
    // Otherwise, when firewall-offline-cmd is installed, the permanent configuration of the
    // stopped firewalld is edited.
    outcome("firewalld's permanent configuration", removeFromFirewalld(sys, offline.value, true));
  }
  // A removed ufw leaves its configuration behind, and nothing to run.
  if (auto ufw = sys.findTool("ufw"); !ufw.err && sys.fileInfo(kUfwConfPath).exists) {
    std::vector<std::string> args = {"delete"};
    const auto rule = ufwRule();
    args.insert(args.end(), rule.begin(), rule.end());
    outcome("ufw", runAll(sys, ufw.value, {args}));
  }
  // On any failure the receipt is kept and message is left unset.
  if (!failed.empty()) return Error(failed);
  if (done.empty()) {
    message = "No firewall front-end is installed; there is no rule to remove.";
  } else {
    message = "The rule for the cameras' answers is removed from";
    // done {"firewalld", "ufw"} gives "... removed from firewalld and ufw."
    for (size_t i = 0; i < done.size(); ++i) message += (i ? " and " : " ") + done[i];
    message += ".";
  }
  // The receipt goes last, only after every removal succeeded.
  if (Error err = sys.removeFile(kReceiptPath)) return Error("the receipt cannot be removed: " + err.Message());
  return {};
}

ElevationOutcome Elevate(const System& sys, bool add) {
  // The option is what pkexec starts this executable with, or what the sudo command names.
  const std::string option = add ? "--add-firewall-rules" : "--delete-firewall-rules";
  ElevationOutcome out;
  auto exe = sys.executablePath();
  if (exe.err) {
    logging::Error("Failed to get executable path", "error", ErrorDetail(exe.err));
    out.flag = kError;
    return out;
  }
  // The program is checked before pkexec, because pkexec would run it as root; when others could
  // replace it, only the sudo command is offered.
  if (!onlyRootMayReplace(sys, exe.value)) {
    logging::Error("The program or its folder may be changed by others than root: no pkexec for it", "program",
                   exe.value);
    out.flag = kError;
    out.sudo = SudoCommand(exe.value, option);
    return out;
  }
  auto pkexec = tool(sys, "pkexec");
  if (pkexec.err) {
    logging::Error("pkexec is missing", "error", pkexec.err);
    out.flag = kError;
    out.sudo = SudoCommand(exe.value, option);
    return out;
  }
  // The internal agent would ask for the password on a terminal nobody
  // watches; without a graphical agent the user gets the command instead.
  const std::vector<std::string> args = {"--disable-internal-agent", exe.value, option};
  logging::Info("Asking for authorisation to change the firewall", "pkexec", pkexec.value, "args", args);
  const ProgramRun r = sys.run(pkexec.value, args);
  // A run that could not start becomes status -1 and is handled like a refusal: kError and a sudo
  // command.
  out.status = r.err ? -1 : r.status;
  logging::Info("Elevated instance ended", "status", out.status, "output", r.output, "errorOutput", r.errorOutput);
  // Only status 0 stores success, kCorrect for an add and kNotSet for a delete. A dismissed dialog
  // leaves flag as ElevationOutcome was built; other statuses store kError, with a sudo command
  // only when pkexec reports no authorisation or did not start.
  if (out.status == 0) {
    out.flag = add ? kCorrect : kNotSet;
  } else if (out.status == kPkexecDismissed) {
    // The user changed their mind: nothing changed, nothing to store.
  } else {
    out.flag = kError;
    if (out.status == kPkexecNotAuthorized || out.status == -1) out.sudo = SudoCommand(exe.value, option);
  }
  return out;
}

}  // namespace velvo::firewall::linuxfw
