/*
 * Tests the Linux firewall module against FakeMachine, a made-up machine whose System answers from
 * maps: tool paths, files with owner and mode, busctl answers keyed by method, firewall-cmd and
 * ufw answers keyed by their joined arguments, and one pkexec answer. Every run is recorded in
 * order, so the tests compare the exact commands issued. The parsers are tested on their own, then
 * Check on each kind of machine, then AddRule and DeleteRule as root, then Elevate, and last the
 * Manager driving all of these with settings stored in a temporary folder.
 */
#include "backend/firewallCheck/linuxFirewall.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <optional>

#include <gtest/gtest.h>

#include "backend/firewallCheck/firewallCheck.h"
#include "backend/firewallStates/firewallStates.h"
#include "base/jsonText.h"
#include "base/logging.h"
#include "support/testSupport.h"

namespace velvo::firewall::linuxfw {
namespace {

using velvo::testing::CapturedLog;
using velvo::testing::ReadFile;
using velvo::testing::TempDir;
using namespace std::chrono_literals;

// The paths findTool hands out; run tells busctl and pkexec apart from the other tools by
// comparing against these, and kExe is both what executablePath returns and a file entry whose
// owner and mode Elevate inspects.
const std::string kBusctl = "/usr/bin/busctl";
const std::string kFirewallCmd = "/usr/bin/firewall-cmd";
const std::string kUfw = "/usr/sbin/ufw";
const std::string kPkexec = "/usr/bin/pkexec";
const std::string kExe = "/usr/bin/velvo-device-manager";

// Answers as busctl --json=short writes them. The first two are firewalld
// 1.3.3's own, word for word (zone public as shipped; zone work after
// "--add-port=15055-15155/udp"); the others are made alike.
const std::string kPublic =
    R"j({"type":"a{sv}","data":[{"short":{"type":"s","data":"Public"},"description":{"type":"s","data":"For use in )j"
    R"j(public areas. You do not trust the other computers on networks to not harm your computer. Only selected )j"
    R"j(incoming connections are accepted."},"target":{"type":"s","data":"default"},"services":{"type":"as","data":)j"
    R"j(["ssh","dhcpv6-client"]},"masquerade":{"type":"b","data":false},"icmp_block_inversion":{"type":"b","data":)j"
    R"j(false},"forward":{"type":"b","data":true}}]})j";
// The same shape as kPublic plus an a(ss) "ports" entry holding the exact range as udp, so this
// zone lets answers in through its ports and not its target or services.
const std::string kWorkWithRange =
    R"j({"type":"a{sv}","data":[{"short":{"type":"s","data":"Work"},"description":{"type":"s","data":"For use in work )j"
    R"j(areas. You mostly trust the other computers on networks to not harm your computer. Only selected incoming )j"
    R"j(connections are accepted."},"target":{"type":"s","data":"default"},"services":{"type":"as","data":["ssh",)j"
    R"j("dhcpv6-client"]},"masquerade":{"type":"b","data":false},"icmp_block_inversion":{"type":"b","data":false},)j"
    R"j("forward":{"type":"b","data":true},"ports":{"type":"a(ss)","data":[["15055-15155","udp"]]}}]})j";
// polkit 122 asked about firewalld's config.info under the server policy by
// an unprivileged user.
const std::string kPolkitChallenge =
    R"j({"type":"(bba{ss})","data":[[false,true,{"polkit.retains_authorization_after_challenge":"1"}]]})j";

// Wraps data as busctl --json=short writes any answer, an object of "type" and "data", which is
// the form BusctlData unpacks.
std::string busAnswer(const std::string& type, const Json& data) {
  return Json{{"type", type}, {"data", data}}.dump();
}
// Builds the a(ss) list of [port, protocol] pairs that a zone's "ports" entry holds, e.g.
// {{"15055-15155", "udp"}} gives [["15055-15155","udp"]].
Json pairs(std::initializer_list<std::pair<const char*, const char*>> list) {
  Json out = Json::array();
  for (const auto& [a, b] : list) out.push_back(Json::array({a, b}));
  return out;
}
// Builds an "as" list of strings, the form of a zone's "services" and of listServices' answer.
Json names(std::initializer_list<const char*> list) {
  Json out = Json::array();
  for (const char* n : list) out.push_back(n);
  return out;
}
// A minimal zone answer with only version, target, services, ports and forward; the cases built
// from it pass, so ZoneLetsAnswersIn needs no description or short name.
std::string zoneSettings(const std::string& target, const Json& services, const Json& ports) {
  return busAnswer("a{sv}", Json::array({Json{{"version", {{"type", "s"}, {"data", ""}}},
                                              {"target", {{"type", "s"}, {"data", target}}},
                                              {"services", {{"type", "as"}, {"data", services}}},
                                              {"ports", {{"type", "a(ss)"}, {"data", ports}}},
                                              {"forward", {{"type", "b"}, {"data", true}}}}}));
}
// kWithService lets answers in by our service name alone, kTrusted by its ACCEPT target alone, and
// kDesktopRange by a udp range of 1025-65535 that holds all of 15055..15155.
const std::string kWithService = zoneSettings("default", names({"ssh", kServiceName}), Json::array());
const std::string kTrusted = zoneSettings("ACCEPT", Json::array(), Json::array());
const std::string kDesktopRange =
    zoneSettings("default", names({"ssh"}), pairs({{"1025-65535", "udp"}, {"1025-65535", "tcp"}}));

// A fake file: the defaults make it root's and writable by no one else; readable = false keeps it
// visible to fileInfo while readFile fails with "Permission denied".
struct File {
  std::string content;
  uint32_t owner = 0;
  uint32_t mode = 0644;
  bool readable = true;
  bool folder = false;
};

// A made-up machine: tools in their folders, files, interfaces, and the
// answers of busctl, firewall-cmd, ufw and pkexec.
struct FakeMachine {
  // Tool name to absolute path; erasing an entry makes findTool fail just as a tool absent from
  // every folder would.
  std::map<std::string, std::string> tools = {
      {"busctl", kBusctl}, {"firewall-cmd", kFirewallCmd}, {"ufw", kUfw}, {"pkexec", kPkexec}};
  // The program as a package installs it.
  std::map<std::string, File> files = {{kExe, {.mode = 0755}}, {"/usr/bin", {.mode = 0755, .folder = true}}};
  // eth0 has two addresses and lo is a loopback entry, yet AddRule's expected commands ask for
  // eth0's zone once and never for lo's, and Check finds no bus answer for lo without failing.
  std::vector<platform::InterfaceAddress> interfaces = {
      {"eth0", "10.77.0.1", "255.255.255.0", true, false},
      {"eth0", "fe80::1", "", false, false},
      {"wlan0", "192.168.1.20", "255.255.255.0", true, false},
      {"lo", "127.0.0.1", "255.0.0.0", true, true},
  };
  // busctl: method (and its argument) -> answer; a missing key fails.
  std::map<std::string, ProgramRun> bus;
  // firewall-cmd and ufw: arguments joined by blanks -> answer; default 0.
  std::map<std::string, ProgramRun> commands;
  // The answer every pkexec run gets; status 0 stands for consent given and the elevated instance
  // succeeding.
  ProgramRun pkexec{.status = 0};
  // Runs on the calling thread before pkexec's answer is returned, so a test can hold the worker
  // thread there as if the password dialog were still open.
  std::function<void()> onPkexec;  // runs while pkexec "waits for the user"
  // What isRoot reports; AddRule and DeleteRule are tested with it set, Elevate and Check without.
  bool root = false;
  // Every run in order as (path, arguments); commandsRun and busMethodCalled search it, and tests
  // clear it to compare only later commands.
  std::vector<std::pair<std::string, std::vector<std::string>>> runs;

  // Joins the arguments with single blanks, e.g. {"--zone=work", "--add-port=15055-15155/udp"}
  // gives "--zone=work --add-port=15055-15155/udp", the key of commands and the form commandsRun
  // returns.
  static std::string join(const std::vector<std::string>& args) {
    std::string s;
    for (const auto& a : args) s += (s.empty() ? "" : " ") + a;
    return s;
  }

  // NameHasOwner answering true marks firewalld as present on the system bus; without it the call
  // finds no answer and fails with status 1.
  void firewalldRunning() { bus["NameHasOwner"] = {.status = 0, .output = busAnswer("b", {true})}; }
  // Sets CheckAuthorization's (bba{ss}) answer; a refusal that would challenge uses polkit's own
  // wording from kPolkitChallenge, which carries a details entry, while every other combination
  // gets an empty details dictionary.
  void polkitSays(bool authorized, bool challenge) {
    bus["CheckAuthorization"] = {
        .status = 0,
        .output = authorized || !challenge
                      ? busAnswer("(bba{ss})", Json::array({Json::array({authorized, challenge, Json::object()})}))
                      : kPolkitChallenge};
  }
  // The zone is given twice: over the bus for the unprivileged Check and through firewall-cmd for
  // the root AddRule; an empty zone makes firewall-cmd exit 2, and the add test shows that
  // interface then falls to the default zone.
  void zoneOf(const std::string& iface, const std::string& zone) {
    bus["getZoneOfInterface " + iface] = {.status = 0, .output = busAnswer("s", {zone})};
    commands["--get-zone-of-interface=" + iface] = zone.empty() ? ProgramRun{.status = 2, .errorOutput = "no zone"}
                                                                : ProgramRun{.status = 0, .output = zone + "\n"};
  }
  // Also given twice, for the same two readers as zoneOf.
  void defaultZone(const std::string& zone) {
    bus["getDefaultZone"] = {.status = 0, .output = busAnswer("s", {zone})};
    commands["--get-default-zone"] = {.status = 0, .output = zone + "\n"};
  }
  // Only over the bus: AddRule and DeleteRule never read zone settings, they add to or list zones
  // through firewall-cmd.
  void zone(const std::string& name, const std::string& settings) {
    bus["getZoneSettings2 " + name] = {.status = 0, .output = settings};
  }
  // Root-owned and mode 0644 by default, the form the check accepts; the tests pass 0666 or uid
  // 1000 to see such a receipt refused.
  void receipt(const std::string& text, uint32_t owner = 0, uint32_t mode = 0644) {
    files[kReceiptPath] = {text, owner, mode};
  }
  // Writes ufw.conf with ENABLED and the defaults file with a quoted DEFAULT_INPUT_POLICY, so
  // ConfigValue must strip the quotes to read "DROP" or "ACCEPT".
  void ufw(const std::string& enabled, const std::string& inputPolicy) {
    files[kUfwConfPath] = {"# /etc/ufw/ufw.conf\n\nENABLED=" + enabled + "\nLOGLEVEL=low\n"};
    files[kUfwDefaultsPath] = {"IPV6=yes\nDEFAULT_INPUT_POLICY=\"" + inputPolicy + "\"\nDEFAULT_OUTPUT_POLICY=\"ACCEPT\"\n"};
  }

  // The joined argument lists of every run of one program, in the order they were run.
  std::vector<std::string> commandsRun(const std::string& program) const {
    std::vector<std::string> out;
    for (const auto& [p, args] : runs)
      if (p == program) out.push_back(join(args));
    return out;
  }
  // Per the layout noted in run, busctl's arguments are --system, --json=short,
  // --allow-interactive-authorization=no, --timeout, call, destination, path, interface, method,
  // so args[8] is the method; the size test keeps shorter runs from being read past their end.
  bool busMethodCalled(const std::string& method) const {
    for (const auto& [p, args] : runs)
      if (p == kBusctl && args.size() > 8 && args[8] == method) return true;
    return false;
  }

  // The lambdas capture this, so the FakeMachine must outlive every System made from it, and
  // changes to its maps show in later calls through the same System, as the add test relies on
  // when it calls polkitSays between AddRule and Check.
  System system() {
    return System{
        .findTool = [this](std::string_view name) -> Result<std::string> {
          auto it = tools.find(std::string(name));
          if (it == tools.end()) return {{}, Error("not found")};
          return {it->second, {}};
        },
        .run = [this](const std::string& path, const std::vector<std::string>& args) -> ProgramRun {
          runs.emplace_back(path, args);
          if (path == kBusctl) {
            // --system --json=short --allow-interactive-authorization=no --timeout=10 call DEST PATH IFACE METHOD ...
            EXPECT_EQ(args[2], "--allow-interactive-authorization=no");
            // For these one-argument methods args[9] is the signature "s" and args[10] the
            // interface or zone name, so the key reads e.g. "getZoneSettings2 public", as zoneOf
            // and zone store it.
            std::string key = args.at(8);
            if (key == "getZoneOfInterface" || key == "getZoneSettings2") key += " " + args.at(10);
            auto it = bus.find(key);
            // Any bus call the test did not set up fails as busctl does for a missing method,
            // which is how absent firewalld, absent polkit or an unknown zone are made.
            if (it == bus.end()) return {.status = 1, .errorOutput = "Call failed: no such method"};
            return it->second;
          }
          // pkexec gets no argument lookup: the single pkexec answer serves every run, after the
          // hook has run.
          if (path == kPkexec) {
            if (onPkexec) onPkexec();
            return pkexec;
          }
          // Unlisted firewall-cmd and ufw commands succeed with no output, so a test sets only the
          // outputs it reads (zones, listings) and the failures it wants.
          auto it = commands.find(join(args));
          return it == commands.end() ? ProgramRun{.status = 0} : it->second;
        },
        .fileInfo = [this](const std::string& path) {
          auto it = files.find(path);
          // An absent path gets a default FileInfo; the present ones report exists with the
          // entry's folder flag, owner and mode.
          if (it == files.end()) return FileInfo{};
          return FileInfo{
              .exists = true, .folder = it->second.folder, .ownerUid = it->second.owner, .mode = it->second.mode};
        },
        .readFile = [this](const std::string& path) -> Result<std::string> {
          auto it = files.find(path);
          // Absent and unreadable files fail alike, as open does for a file the user may not read.
          if (it == files.end() || !it->second.readable) return {{}, Error("open " + path + ": Permission denied")};
          return {it->second.content, {}};
        },
        .writeReceipt = [this](const std::string& path, const std::string& content) -> Error {
          // A written receipt takes File's defaults, root's and 0644, so a later Check accepts it
          // as the elevated instance would have left it.
          files[path] = {content};
          return {};
        },
        .removeFile = [this](const std::string& path) -> Error {
          // Erasing an absent path is no error, so deleting twice or without a receipt succeeds
          // here.
          files.erase(path);
          return {};
        },
        .interfaces = [this]() -> Result<std::vector<platform::InterfaceAddress>> { return {interfaces, {}}; },
        .executablePath = []() -> Result<std::string> { return {kExe, {}}; },
        .processId = [] { return std::string("4242"); },
        .processStartTime = [] { return std::string("987654"); },
        .userId = [] { return std::string("1000"); },
        .isRoot = [this] { return root; },
    };
  }
};

// --- Reading the tools' outputs ------------------------------------------------

TEST(LinuxFirewallParsing, ConfigValueReadsShellAssignments) {
  // Each text with the value ConfigValue must find for ENABLED: comment lines are skipped, single
  // or double quotes and blanks around the sign are stripped, the last assignment wins, and only
  // the whole key matches.
  const struct {
    const char* text;
    std::optional<std::string> value;
  } cases[] = {
      {"ENABLED=yes\n", "yes"},
      {"# ENABLED=yes\nENABLED=no\n", "no"},
      {"ENABLED=\"yes\"", "yes"},
      {"  ENABLED = 'yes'  \n", "yes"},
      {"ENABLED=no\nENABLED=yes\n", "yes"},  // the last one wins, as for the shell
      {"NOT_ENABLED=yes\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ConfigValue(c.text, "ENABLED"), c.value);
  }
}

// Each list of udp port entries and whether together they hold every port of 15055..15155: pieces
// may come in any order and must meet with no gap, a single port is not the range, and entries
// that are not numbers or ranges never cover it.
TEST(LinuxFirewallParsing, PortsCoverTheWholeRangeOrNot) {
  const struct {
    std::vector<std::string> ports;
    bool covered;
  } cases[] = {
      {{"15055-15155"}, true},
      {{"1025-65535"}, true},
      {{"15055-15100", "15101-15155"}, true},  // adjacent pieces
      {{"15101-15155", "15000-15100"}, true},  // in any order
      {{"15055-15100", "15102-15155"}, false}, // 15101 missing
      {{"15056-15155"}, false},
      {{"15055-15154"}, false},
      {{"15055"}, false},
      {{"5353", "abc", "15055-x"}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.ports));
    EXPECT_EQ(PortsCover(c.ports, kFirstPort, kLastPort), c.covered);
  }
}

// Target ACCEPT, our service, or udp ports covering the range each let answers in; tcp ports do
// not, and DROP or %%REJECT%% targets with nothing else do not either.
TEST(LinuxFirewallParsing, ZoneLetsAnswersInByTargetServiceOrPorts) {
  const struct {
    const char* name;
    std::string answer;
    bool in;
  } cases[] = {
      {"public", kPublic, false},
      {"work with the range", kWorkWithRange, true},
      {"our service", kWithService, true},
      {"trusted", kTrusted, true},
      {"desktop range", kDesktopRange, true},
      {"tcp only", zoneSettings("default", Json::array(), pairs({{"15055-15155", "tcp"}})), false},
      {"range in pieces", zoneSettings("default", Json::array(), pairs({{"15055-15100", "udp"}, {"15101-15155", "udp"}})),
       true},
      {"drop", zoneSettings("DROP", Json::array(), Json::array()), false},
      {"reject", zoneSettings("%%REJECT%%", Json::array(), Json::array()), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto data = BusctlData(c.answer);
    ASSERT_FALSE(data.err) << data.err.Message();
    // BusctlData returns the "data" array, and element 0 is the a{sv} dictionary of the zone.
    EXPECT_EQ(ZoneLetsAnswersIn(data.value[0]), c.in);
  }
  // Empty text, text that is not JSON, a JSON array, and an object without "data" are all errors.
  for (const char* bad : {"", "Call failed", "[]", R"({"type":"s"})"}) {
    EXPECT_TRUE(BusctlData(bad).err) << bad;
  }
}

// What ReceiptText writes ParseReceipt reads back unchanged, for firewalld with its zones and for
// ufw.
TEST(LinuxFirewallParsing, ReceiptRoundTripsAndRejectsWhatItCannotVouchFor) {
  const Receipt written{.backend = Backend::Firewalld, .zones = {"public", "work"}, .service = true};
  auto read = ParseReceipt(ReceiptText(written));
  ASSERT_FALSE(read.err) << read.err.Message();
  EXPECT_EQ(read.value.backend, Backend::Firewalld);
  EXPECT_EQ(read.value.zones, written.zones);
  EXPECT_TRUE(read.value.service);
  EXPECT_EQ(ParseReceipt(ReceiptText({.backend = Backend::Ufw})).value.backend, Backend::Ufw);

  // Refused: empty text, an array, an unknown backend, a ufw receipt with only part of the range,
  // a firewalld receipt without zones, and zones that are not strings.
  for (const char* bad : {"", "[]", R"({"backend":"nft","ports":"15055-15155/udp"})",
                          R"({"backend":"ufw","ports":"15055-15100/udp"})",
                          R"({"backend":"firewalld","ports":"15055-15155/udp"})",
                          R"({"backend":"firewalld","ports":"15055-15155/udp","zones":[1]})"}) {
    EXPECT_TRUE(ParseReceipt(bad).err) << bad;
  }
}

// The plain path is written as is; a path with a blank is single-quoted, and within single quotes
// an apostrophe becomes '\'' while $ stays literal, so pasting the line runs exactly that path.
TEST(LinuxFirewallParsing, SudoCommandQuotesOnlyWhatTheShellWouldSplit) {
  EXPECT_EQ(SudoCommand("/usr/bin/velvo-device-manager", "--add-firewall-rules"),
            "sudo /usr/bin/velvo-device-manager --add-firewall-rules");
  EXPECT_EQ(SudoCommand("/home/jo/Velvo Vuzo/velvo-device-manager", "--delete-firewall-rules"),
            "sudo '/home/jo/Velvo Vuzo/velvo-device-manager' --delete-firewall-rules");
  EXPECT_EQ(SudoCommand("/home/o'brien/$x/velvo", "--add-firewall-rules"),
            "sudo '/home/o'\\''brien/$x/velvo' --add-firewall-rules");
}

// --- The check ---------------------------------------------------------------

TEST(LinuxFirewallCheck, StateFollowsTheMachine) {
  // A receipt naming work and public with the service, which the receipt cases below compare
  // against interfaces in work and public.
  const Receipt fullReceipt{.backend = Backend::Firewalld, .zones = {"work", "public"}, .service = true};
  const struct {
    const char* name;
    std::function<void(FakeMachine&)> setUp;
    const char* state;
  } cases[] = {
      {"no system bus, no ufw", [](FakeMachine&) {}, kNotSupported},
      {"busctl missing", [](FakeMachine& m) { m.tools.erase("busctl"); }, kNotSupported},
      {"ufw installed but disabled", [](FakeMachine& m) { m.ufw("no", "DROP"); }, kNotSupported},
      {"firewalld, every zone readable, public drops",
       [](FakeMachine& m) {
         // Polkit allows without a challenge, so zone settings are read directly: eth0's zone work
         // lets answers in by the service, but wlan0 has no zone and falls to the default public,
         // which drops them, so the state is not set.
         m.firewalldRunning();
         m.polkitSays(true, false);
         m.zoneOf("eth0", "work");
         m.zoneOf("wlan0", "");
         m.defaultZone("public");
         m.zone("work", kWithService);
         m.zone("public", kPublic);
       },
       kNotSet},
      {"firewalld, service in one zone, range in the default zone",
       [](FakeMachine& m) {
         // The same machine with a default zone whose 1025-65535 udp range covers ours, so both
         // zones let answers in and the state is correct.
         m.firewalldRunning();
         m.polkitSays(true, false);
         m.zoneOf("eth0", "work");
         m.zoneOf("wlan0", "");
         m.defaultZone("FedoraWorkstation");
         m.zone("work", kWithService);
         m.zone("FedoraWorkstation", kDesktopRange);
       },
       kCorrect},
      {"firewalld, trusted zone",
       [](FakeMachine& m) {
         // No default zone is answered, yet the state is correct: both interfaces have their own
         // zone, and that zone's ACCEPT target lets everything in.
         m.firewalldRunning();
         m.polkitSays(true, false);
         m.zoneOf("eth0", "trusted");
         m.zoneOf("wlan0", "trusted");
         m.zone("trusted", kTrusted);
       },
       kCorrect},
      {"firewalld, zone of an interface unreadable",
       [](FakeMachine& m) {
         // firewalld runs and polkit allows, but the interfaces' zones have no answer, which is an
         // error rather than a guess.
         m.firewalldRunning();
         m.polkitSays(true, false);
       },
       kError},
      {"firewalld, server policy, no receipt",
       [](FakeMachine& m) {
         // With polkit demanding a challenge the zones are not read; without a receipt there is
         // nothing else to go on, and the state is not set.
         m.firewalldRunning();
         m.polkitSays(false, true);
         m.zoneOf("eth0", "work");
         m.zoneOf("wlan0", "public");
       },
       kNotSet},
      {"firewalld, server policy, receipt for every zone, service known",
       [&](FakeMachine& m) {
         // The receipt names both zones the interfaces are in and says the service was added, and
         // listServices still names it, so the state is correct without reading any zone.
         m.firewalldRunning();
         m.polkitSays(false, true);
         m.zoneOf("eth0", "work");
         m.zoneOf("wlan0", "public");
         m.receipt(ReceiptText(fullReceipt));
         m.bus["listServices"] = {.status = 0, .output = busAnswer("as", Json::array({names({"ssh", kServiceName})}))};
       },
       kCorrect},
      {"firewalld, no polkit at all, receipt for every zone, service known",
       [&](FakeMachine& m) {
         // CheckAuthorization finds no answer at all, and the receipt is used just as under a
         // challenge.
         m.firewalldRunning();
         m.zoneOf("eth0", "work");
         m.zoneOf("wlan0", "public");
         m.receipt(ReceiptText(fullReceipt));
         m.bus["listServices"] = {.status = 0, .output = busAnswer("as", Json::array({names({kServiceName})}))};
       },
       kCorrect},
      {"firewalld, server policy, service gone",
       [&](FakeMachine& m) {
         // The receipt says the service was added, but listServices no longer names it, so the
         // receipt no longer vouches for the zones.
         m.firewalldRunning();
         m.polkitSays(false, true);
         m.zoneOf("eth0", "work");
         m.zoneOf("wlan0", "public");
         m.receipt(ReceiptText(fullReceipt));
         m.bus["listServices"] = {.status = 0, .output = busAnswer("as", Json::array({names({"ssh"})}))};
       },
       kNotSet},
      {"firewalld, server policy, interface moved to a zone the receipt lacks",
       [&](FakeMachine& m) {
         // eth0 now sits in home, a zone the receipt does not list.
         m.firewalldRunning();
         m.polkitSays(false, true);
         m.zoneOf("eth0", "home");
         m.zoneOf("wlan0", "public");
         m.receipt(ReceiptText(fullReceipt));
         m.bus["listServices"] = {.status = 0, .output = busAnswer("as", Json::array({names({kServiceName})}))};
       },
       kNotSet},
      {"firewalld, server policy, receipt anyone may write",
       [&](FakeMachine& m) {
         // The receipt is root's, but others may write it, so it cannot vouch for anything and the
         // check is an error.
         m.firewalldRunning();
         m.polkitSays(false, true);
         m.zoneOf("eth0", "work");
         m.zoneOf("wlan0", "public");
         m.receipt(ReceiptText(fullReceipt), 0, 0666);
       },
       kError},
      {"firewalld, server policy, receipt of a user",
       [&](FakeMachine& m) {
         // A receipt owned by uid 1000 is refused the same way.
         m.firewalldRunning();
         m.polkitSays(false, true);
         m.zoneOf("eth0", "work");
         m.zoneOf("wlan0", "public");
         m.receipt(ReceiptText(fullReceipt), 1000, 0644);
       },
       kError},
      {"ufw enabled, input dropped, no receipt", [](FakeMachine& m) { m.ufw("yes", "DROP"); }, kNotSet},
      {"ufw enabled, input accepted", [](FakeMachine& m) { m.ufw("yes", "ACCEPT"); }, kCorrect},
      {"ufw enabled, our receipt",
       [](FakeMachine& m) {
         // ufw's input policy drops, but the receipt left by the elevated instance names ufw, so
         // the state is correct; ufw's rules themselves are not readable to the desktop instance.
         m.ufw("yes", "DROP");
         m.receipt(ReceiptText({.backend = Backend::Ufw}));
       },
       kCorrect},
      {"ufw enabled, defaults unreadable",
       [](FakeMachine& m) {
         // The defaults file cannot be read, so the input policy is unknown and the check is an
         // error.
         m.ufw("yes", "DROP");
         m.files[kUfwDefaultsPath].readable = false;
       },
       kError},
      {"firewalld wins over an enabled ufw",
       [](FakeMachine& m) {
         // With both running, firewalld decides: ufw's ACCEPT input policy does not outvote the
         // public zone dropping answers.
         m.ufw("yes", "ACCEPT");
         m.firewalldRunning();
         m.polkitSays(true, false);
         m.zoneOf("eth0", "public");
         m.zoneOf("wlan0", "public");
         m.zone("public", kPublic);
       },
       kNotSet},
  };
  // Each case starts from a fresh machine; every outcome carries a reason for the log, and no case
  // runs firewall-cmd, ufw or pkexec, since the check only reads.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMachine m;
    c.setUp(m);
    const CheckOutcome out = Check(m.system());
    EXPECT_EQ(out.state, c.state) << out.reason;
    EXPECT_FALSE(out.reason.empty());
    // Nothing is changed by a check.
    EXPECT_TRUE(m.commandsRun(kFirewallCmd).empty());
    EXPECT_TRUE(m.commandsRun(kUfw).empty());
    EXPECT_TRUE(m.commandsRun(kPkexec).empty());
  }
}

// Under a challenge the zone settings are never fetched, though a zone that would let answers in
// is set up.
TEST(LinuxFirewallCheck, ZonesAreNotReadWhenPolkitWouldAsk) {
  FakeMachine m;
  m.firewalldRunning();
  m.polkitSays(false, true);
  m.zoneOf("eth0", "public");
  m.zoneOf("wlan0", "public");
  m.zone("public", kWithService);
  (void)Check(m.system());
  EXPECT_FALSE(m.busMethodCalled("getZoneSettings2"));

  // The subject polkit is asked about is this process.
  for (const auto& [path, args] : m.runs) {
    // The subject is unix-process with this process's pid, start time and uid, followed by the
    // action, an empty details dictionary, flags 0 so polkit is not asked to interact, and an
    // empty cancellation id.
    if (path != kBusctl || args[8] != "CheckAuthorization") continue;
    const std::vector<std::string> subject(args.begin() + 9, args.end());
    EXPECT_EQ(subject, (std::vector<std::string>{"(sa{sv})sa{ss}us", "unix-process", "3", "pid", "u", "4242",
                                                 "start-time", "t", "987654", "uid", "i", "1000",
                                                 kFirewalldConfigInfoAction, "0", "0", ""}));
  }
}

// --- The elevated instance ---------------------------------------------------

TEST(LinuxFirewallChange, FirewalldGetsThePortRangeInEveryInterfacesZone) {
  // As root with eth0 in work and wlan0 without a zone: the zones are asked for, then each zone
  // gets the range at runtime and then permanently, with the default zone public standing in for
  // wlan0.
  FakeMachine m;
  m.root = true;
  m.firewalldRunning();
  m.zoneOf("eth0", "work");
  m.zoneOf("wlan0", "");
  m.defaultZone("public");
  std::string message;
  ASSERT_FALSE(AddRule(m.system(), message));

  // The range itself, never the package's service: a zone naming that
  // breaks firewalld once the package is removed. No reload either.
  EXPECT_EQ(m.commandsRun(kFirewallCmd),
            (std::vector<std::string>{
                "--get-zone-of-interface=eth0", "--get-zone-of-interface=wlan0", "--get-default-zone",
                "--zone=work --add-port=15055-15155/udp",
                "--zone=public --add-port=15055-15155/udp",
                "--permanent --zone=work --add-port=15055-15155/udp",
                "--permanent --zone=public --add-port=15055-15155/udp",
            }));
  // The receipt lists the zones in the order they were opened, and records no service since only
  // the range was added.
  auto receipt = ParseReceipt(m.files.at(kReceiptPath).content);
  ASSERT_FALSE(receipt.err);
  EXPECT_EQ(receipt.value.zones, (std::vector<std::string>{"work", "public"}));
  EXPECT_FALSE(receipt.value.service);

  // The desktop instance then reads the state without a password.
  m.polkitSays(false, true);
  EXPECT_EQ(Check(m.system()).state, kCorrect);

  // The listing names the range in both zones; DeleteRule follows it, in the listing's order
  // public then work, at runtime and then in the permanent configuration, and removes the receipt
  // after.
  const std::string listing = "public (default)\n  target: default\n  services: dhcpv6-client\n"
                              "  ports: 15055-15155/udp\n\nwork (active)\n  target: default\n  services: ssh\n"
                              "  ports: 15055-15155/udp\n\n";
  m.commands["--list-all-zones"] = {.status = 0, .output = listing};
  m.commands["--permanent --list-all-zones"] = {.status = 0, .output = listing};
  m.runs.clear();
  ASSERT_FALSE(DeleteRule(m.system(), message));
  EXPECT_EQ(m.commandsRun(kFirewallCmd), (std::vector<std::string>{
                                             "--list-all-zones",
                                             "--zone=public --remove-port=15055-15155/udp",
                                             "--zone=work --remove-port=15055-15155/udp",
                                             "--permanent --list-all-zones",
                                             "--permanent --zone=public --remove-port=15055-15155/udp",
                                             "--permanent --zone=work --remove-port=15055-15155/udp",
                                         }));
  EXPECT_FALSE(m.files.count(kReceiptPath));
  EXPECT_EQ(Check(m.system()).state, kNotSet);
}

// Deleting is what the package's removal runs. Older versions named the
// package's service in the zones; once its file is gone, a zone still
// naming it stops firewalld from starting. So every zone loses the service
// and the range, and nothing else, whether firewalld runs (runtime and
// permanent) or not (its permanent configuration, through
// firewall-offline-cmd, which names the removal of a zone's service apart).
TEST(LinuxFirewallChange, DeletingCleansEveryZoneOfBothFormsRunningOrStopped) {
  // As firewall-cmd 1.3.3 lists zones; "home" filters no interface now.
  const std::string listing =
      "block\n  target: %%REJECT%%\n  icmp-block-inversion: no\n  interfaces: \n  sources: \n  services: \n"
      "  ports: \n  protocols: \n  forward: yes\n  masquerade: no\n  forward-ports: \n  source-ports: \n"
      "  icmp-blocks: \n  rich rules: \n\n"
      "home\n  target: default\n  icmp-block-inversion: no\n  interfaces: \n  sources: \n"
      "  services: dhcpv6-client mdns samba-client ssh velvo-vuzo-device-manager\n  ports: \n  protocols: \n"
      "  forward: yes\n  masquerade: no\n  forward-ports: \n  source-ports: \n  icmp-blocks: \n  rich rules: \n\n"
      "public (default, active)\n  target: default\n  icmp-block-inversion: no\n  interfaces: eth0 wlan0\n"
      "  sources: \n  services: dhcpv6-client velvo-vuzo-device-manager\n  ports: 5353/udp 15055-15155/udp\n"
      "  protocols: \n  forward: yes\n  masquerade: no\n  forward-ports: \n  source-ports: \n  icmp-blocks: \n"
      "  rich rules: \n\trule family=\"ipv6\" source address=\"fe80::1\" service name=\"ssh\" accept\n\n";
  // firewall-offline-cmd works on the permanent configuration while firewalld is stopped.
  const std::string kOffline = "/usr/bin/firewall-offline-cmd";
  // Each zone the listing shows with our service or our range loses exactly those: block is left
  // alone, public keeps 5353/udp and its rich rule, and home is cleaned though the receipt names
  // only public, so the listing and not the receipt decides.
  for (const bool running : {true, false}) {
    SCOPED_TRACE(running ? "firewalld running" : "firewalld stopped");
    FakeMachine m;
    m.root = true;
    m.tools["firewall-offline-cmd"] = kOffline;
    if (running) m.firewalldRunning();
    m.commands["--list-all-zones"] = {.status = 0, .output = listing};
    m.commands["--permanent --list-all-zones"] = {.status = 0, .output = listing};
    m.receipt(ReceiptText({.backend = Backend::Firewalld, .zones = {"public"}, .service = true}));
    std::string message;
    ASSERT_FALSE(DeleteRule(m.system(), message));
    const std::vector<std::string> runtime = {
        "--list-all-zones",
        "--zone=home --remove-service=velvo-vuzo-device-manager",
        "--zone=public --remove-service=velvo-vuzo-device-manager",
        "--zone=public --remove-port=15055-15155/udp",
    };
    // Running: firewall-cmd does every step at runtime and then the same steps with --permanent,
    // and the offline tool is not used.
    if (running) {
      std::vector<std::string> expected = runtime;
      for (const auto& c : runtime) expected.push_back("--permanent " + c);
      EXPECT_EQ(m.commandsRun(kFirewallCmd), expected);
      EXPECT_TRUE(m.commandsRun(kOffline).empty());
    } else {
      EXPECT_TRUE(m.commandsRun(kFirewallCmd).empty());
      EXPECT_EQ(m.commandsRun(kOffline), (std::vector<std::string>{
                                             "--list-all-zones",
                                             "--zone=home --remove-service-from-zone=velvo-vuzo-device-manager",
                                             "--zone=public --remove-service-from-zone=velvo-vuzo-device-manager",
                                             "--zone=public --remove-port=15055-15155/udp",
                                         }));
    }
    EXPECT_FALSE(m.files.count(kReceiptPath));
  }

  // A listing that cannot be had is an error, and the receipt stays; ufw
  // loses its rule all the same.
  FakeMachine m;
  m.root = true;
  m.tools["firewall-offline-cmd"] = kOffline;
  m.ufw("no", "DROP");
  m.commands["--list-all-zones"] = {.status = 1, .errorOutput = "Traceback"};
  m.receipt(ReceiptText({.backend = Backend::Firewalld, .zones = {"public"}}));
  std::string message;
  // The failure is reported, the receipt stays for a later attempt, and ufw's delete still runs
  // once though ufw is disabled.
  EXPECT_TRUE(DeleteRule(m.system(), message));
  EXPECT_TRUE(m.files.count(kReceiptPath));
  EXPECT_EQ(m.commandsRun(kUfw).size(), 1u);
}

TEST(LinuxFirewallChange, UfwGetsItsCommentedRuleAndLosesIt) {
  FakeMachine m;
  m.root = true;
  m.ufw("yes", "DROP");
  std::string message;
  ASSERT_FALSE(AddRule(m.system(), message));
  ASSERT_FALSE(DeleteRule(m.system(), message));
  const std::string rule = "allow in proto udp from any to 0.0.0.0/0 port 15055:15155 comment Velvo Vuzo Device Manager";
  EXPECT_EQ(m.commandsRun(kUfw), (std::vector<std::string>{rule, "delete " + rule}));
  // The comment is one argument: nothing passes through a shell.
  const auto ufwRun = std::find_if(m.runs.begin(), m.runs.end(), [](const auto& r) { return r.first == kUfw; });
  ASSERT_NE(ufwRun, m.runs.end());
  // The comment reaches ufw as one argument, blanks and all.
  EXPECT_EQ(ufwRun->second.back(), kUfwComment);
  EXPECT_FALSE(m.files.count(kReceiptPath));
  // A disabled ufw keeps its rules for the day it is enabled: the rule goes
  // all the same.
  FakeMachine disabled;
  disabled.root = true;
  disabled.ufw("no", "DROP");
  ASSERT_FALSE(DeleteRule(disabled.system(), message));
  EXPECT_EQ(disabled.commandsRun(kUfw), (std::vector<std::string>{"delete " + rule}));

  // Removing ufw keeps its configuration: deleting still succeeds.
  FakeMachine removed;
  removed.root = true;
  removed.ufw("yes", "DROP");
  removed.tools.erase("ufw");
  EXPECT_FALSE(DeleteRule(removed.system(), message));
}

// Each refusal makes AddRule return an error and leaves no receipt behind; every case sets root,
// and "not root" clears it again.
TEST(LinuxFirewallChange, RefusalsChangeNothing) {
  const struct {
    const char* name;
    std::function<void(FakeMachine&)> setUp;
  } cases[] = {
      {"not root",
       [](FakeMachine& m) {
         m.root = false;
         m.ufw("yes", "DROP");
       }},
      {"no firewall front-end", [](FakeMachine&) {}},
      {"firewall-cmd fails",
       [](FakeMachine& m) {
         m.firewalldRunning();
         m.zoneOf("eth0", "public");
         m.zoneOf("wlan0", "public");
         // The first runtime add fails as firewall-cmd does when firewalld has stopped, so no
         // permanent change or receipt follows.
         m.commands["--zone=public --add-port=15055-15155/udp"] = {.status = 252,
                                                                                 .errorOutput = "FirewallD is not running"};
       }},
      {"ufw missing",
       [](FakeMachine& m) {
         m.ufw("yes", "DROP");
         m.tools.erase("ufw");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMachine m;
    m.root = true;
    c.setUp(m);
    std::string message;
    EXPECT_TRUE(AddRule(m.system(), message));
    EXPECT_FALSE(m.files.count(kReceiptPath));
  }
}

// --- The desktop instance's request --------------------------------------------

TEST(LinuxFirewallElevation, PkexecStatusDecidesTheStoredFlag) {
  // pkexec's status picks the stored flag: 0 stores the state that adding or deleting leads to,
  // 126 (dismissed) leaves the flag as is, 127 (no agent) and a pkexec that cannot run store an
  // error and offer the sudo command, and any other failure stores an error without one.
  const struct {
    ProgramRun pkexec;
    bool add;
    const char* flag;
    bool sudo;
  } cases[] = {
      {{.status = 0}, true, kCorrect, false},
      {{.status = 0}, false, kNotSet, false},
      {{.status = 126}, true, "", false},  // dismissed: unchanged
      {{.status = 127, .errorOutput = "No authentication agent found."}, true, kError, true},
      {{.status = 1}, false, kError, false},
      {{.err = Error("fork/exec: No such file")}, true, kError, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "status " << c.pkexec.status << (c.add ? " add" : " delete"));
    FakeMachine m;
    m.pkexec = c.pkexec;
    const ElevationOutcome out = Elevate(m.system(), c.add);
    EXPECT_EQ(out.flag, c.flag);
    const std::string option = c.add ? "--add-firewall-rules" : "--delete-firewall-rules";
    EXPECT_EQ(out.sudo, c.sudo ? std::optional<std::string>("sudo " + kExe + " " + option) : std::nullopt);
    ASSERT_EQ(m.runs.size(), 1u);
    EXPECT_EQ(m.runs[0].first, kPkexec);
    // pkexec always gets its own agent turned off, the program's absolute path and the single
    // option, nothing else.
    EXPECT_EQ(m.runs[0].second, (std::vector<std::string>{"--disable-internal-agent", kExe, option}));
  }

  // Without pkexec nothing runs; the flag is an error and the user gets the sudo command.
  FakeMachine noPkexec;
  noPkexec.tools.erase("pkexec");
  const ElevationOutcome out = Elevate(noPkexec.system(), true);
  EXPECT_EQ(out.flag, kError);
  EXPECT_EQ(out.sudo, "sudo " + kExe + " --add-firewall-rules");
}

// An administrator's consent runs the program as root: only one that no
// one but root may replace is offered to pkexec; for any other the user
// gets the command to run with sudo, and nothing is started.
TEST(LinuxFirewallElevation, PkexecOnlyForAProgramOnlyRootMayReplace) {
  // Only a root-owned program that only root may write, in a root-owned folder that only root may
  // write, goes to pkexec; a group or other write bit on either, a sticky shared folder, a user's
  // file or folder, and a folder entry that is not a folder all get the sudo command instead.
  const struct {
    const char* name;
    File program, folder;
    bool pkexec;
  } cases[] = {
      {"root's program in root's folder", {.mode = 0755}, {.mode = 0755, .folder = true}, true},
      {"the group may write the program", {.mode = 0775}, {.mode = 0755, .folder = true}, false},
      {"a user's program", {.owner = 1000, .mode = 0755}, {.mode = 0755, .folder = true}, false},
      {"anyone may write the folder", {.mode = 0755}, {.mode = 0777, .folder = true}, false},
      {"a shared folder with the sticky bit", {.mode = 0755}, {.mode = 01777, .folder = true}, false},
      {"a user's folder", {.mode = 0755}, {.owner = 1000, .mode = 0755, .folder = true}, false},
      {"the folder is a link", {.mode = 0755}, {.owner = UINT32_MAX, .mode = 0777}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMachine m;
    m.files[kExe] = c.program;
    m.files["/usr/bin"] = c.folder;
    const ElevationOutcome out = Elevate(m.system(), true);
    EXPECT_EQ(m.commandsRun(kPkexec).size(), c.pkexec ? 1u : 0u);
    EXPECT_EQ(out.flag, c.pkexec ? kCorrect : kError);
    EXPECT_EQ(out.sudo, c.pkexec ? std::nullopt : std::optional<std::string>("sudo " + kExe + " --add-firewall-rules"));
  }
}

// --- Through the manager ---------------------------------------------------

struct ProcessEnded {
  // Thrown by the manager's exit stub so that an exit ends the call and hands its status back to
  // the test.
  int status;
};

// A Manager on the platform's system but with FakeMachine's tools, standard error captured, and
// settings kept in a temporary s.json that starts with the flag not set.
class LinuxManager : public ::testing::Test {
 protected:
  LinuxManager() { store_.LoadSettings(kNotSet); }

  Manager manager(Options options = {}) {
    Manager::System s = Manager::PlatformSystem();
    s.linuxTools = machine_.system();
    s.writeStandardError = [this](std::string_view text) { stderr_ += text; };
    s.exit = [](int status) { throw ProcessEnded{status}; };
    return Manager(Manager::Kind::Linux, store_, options, s);
  }
  // Reads the stored FirewallFlag straight from the settings file, so the tests see what was
  // written and not what the store keeps in memory.
  std::string storedFlag() const {
    return Json::parse(ReadFile(data_.path() / "s.json"))["FirewallFlag"].get<std::string>();
  }

  // data_ is declared before store_ because store_'s path lambda reads data_.path(), and members
  // are built in declaration order.
  TempDir data_;
  CapturedLog log_;
  settings::Store store_{[dir = data_.path()]() -> Result<std::filesystem::path> { return {dir / "s.json", {}}; }, 1h};
  // Each Manager made by manager() holds tools that point into machine_, so changes to machine_
  // reach a Manager already made.
  FakeMachine machine_;
  std::string stderr_;
};

// As root, both options make the instance exit with status 0 from ReadFirewallRule.
TEST_F(LinuxManager, ElevatedInstanceChangesOnlyTheFirewall) {
  machine_.root = true;
  machine_.ufw("yes", "DROP");
  const std::string settingsBefore = ReadFile(data_.path() / "s.json");
  const struct {
    Options options;
    int status;
  } cases[] = {
      {{.addFirewallRules = true}, 0},
      {{.deleteFirewallRules = true}, 0},
  };
  for (const auto& c : cases) {
    int status = -1;
    try {
      (void)manager(c.options).ReadFirewallRule();
    } catch (const ProcessEnded& e) {
      status = e.status;
    }
    EXPECT_EQ(status, c.status) << stderr_;
  }
  // Without root the add option exits 1 with a "needs root" message, and the settings file is byte
  // for byte what it was, since the elevated instance writes only the firewall and the receipt.
  machine_.root = false;
  int status = -1;
  try {
    (void)manager({.addFirewallRules = true}).ReadFirewallRule();
  } catch (const ProcessEnded& e) {
    status = e.status;
  }
  EXPECT_EQ(status, 1);
  EXPECT_NE(stderr_.find("needs root"), std::string::npos) << stderr_;
  EXPECT_EQ(ReadFile(data_.path() / "s.json"), settingsBefore);
}

// The add request stores an error and sends one notice carrying the sudo command; the delete that
// succeeds stores not set and adds no notice.
TEST_F(LinuxManager, RequestWaitsOnItsOwnThreadAndStoresTheOutcome) {
  machine_.pkexec = {.status = 127, .errorOutput = "No authentication agent found."};
  Manager m = manager();
  std::vector<std::string> notices;
  std::mutex noticesMutex;
  m.SetNotifier([&](const Error& err) {
    std::lock_guard lock(noticesMutex);
    notices.push_back(err.Message());
  });
  m.StartAdminProcessAndSetFirewallRule();
  m.WaitForPendingChange();
  EXPECT_EQ(storedFlag(), kError);
  EXPECT_EQ(notices, (std::vector<std::string>{"FW-01: sudo " + kExe + " --add-firewall-rules"}));

  machine_.pkexec = {.status = 0};
  m.StartAdminProcessAndDeleteFirewallRule();
  m.WaitForPendingChange();
  EXPECT_EQ(storedFlag(), kNotSet);
  EXPECT_EQ(notices.size(), 1u);
}

// The user may answer the password dialog after the window has closed: the
// outcome then reaches neither the settings nor the page, whose parts may be
// gone by then.
TEST_F(LinuxManager, ConsentAfterTheEndIsOnlyLogged) {
  // asked tells the test that pkexec is waiting; answered holds it there until the test releases
  // it.
  std::promise<void> asked, answered;
  std::shared_future<void> answer = answered.get_future().share();
  machine_.onPkexec = [&asked, answer] {
    asked.set_value();
    answer.wait();
  };
  machine_.pkexec = {.status = 127, .errorOutput = "No authentication agent found."};
  const std::string flagBefore = storedFlag();
  std::atomic<int> notices{0};
  {
    // The Manager is destroyed while pkexec still waits, and answered is only set after the block
    // ends, so destruction must return without waiting for the worker, or the test would hang.
    Manager m = manager();
    m.SetNotifier([&notices](const Error&) { ++notices; });
    m.StartAdminProcessAndSetFirewallRule();
    asked.get_future().wait();
  }
  answered.set_value();
  // The late outcome is only logged; Eventually polls the captured log until that line appears.
  ASSERT_TRUE(velvo::testing::Eventually([&] { return log_.Contains("Firewall change finished after the end of the run"); }));
  // The worker wrote that line holding the log's lock; logging here waits for
  // that lock, so the worker's use of the log is over before the test's end.
  logging::Info("the late outcome was logged");
  // Neither the stored flag nor the notifier saw the late outcome.
  EXPECT_EQ(storedFlag(), flagBefore);
  EXPECT_EQ(notices, 0);
}

}  // namespace
}  // namespace velvo::firewall::linuxfw
