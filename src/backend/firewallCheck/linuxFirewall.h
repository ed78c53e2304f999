// The firewall on Linux: firewalld or ufw, whichever filters this machine's
// traffic, gets a narrow, named rule that lets the cameras' answers in (UDP
// 15055-15155 from anywhere). Their answers reply to a broadcast, so
// connection tracking sees them as new traffic and a default-deny firewall
// drops them.
//
// Two halves, in two processes:
// - The desktop instance checks, without ever asking for a password:
//   firewalld's zones over the system bus (polkit asked first whether the
//   answer comes without interaction), ufw's readable configuration, and the
//   receipt that the elevated instance leaves behind. It elevates through
//   pkexec on a worker thread and stores the outcome.
// - The elevated instance (root, with root's home) changes only the
//   firewall and the receipt, with values it computes itself: polkit may keep
//   the authorisation for a while, so nothing the caller passes may widen
//   what it opens.
//
// A firewall the user manages by hand (plain nftables or iptables rules) is
// never touched: an accept of ours in a table of our own does not outvote a
// drop in theirs, and inserting into their chains is lost at their next
// reload.
//
// Every outside call goes through System, so tests hand in the tools'
// outputs and a made-up machine.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/errors/errors.h"
#include "base/jsonText.h"
#include "platform/interfaces.h"
#include "platform/posix/system.h"
#include "platform/process.h"

namespace velvo::firewall::linuxfw {

// The firewalld service shipped with the package. Older versions named it
// in the zones; this one opens the port range itself, so no zone depends on
// a file of the package, and deleting removes both forms.
inline constexpr const char* kServiceName = "velvo-vuzo-device-manager";
inline constexpr int kFirstPort = 15055;
inline constexpr int kLastPort = 15155;
// The comment that names our ufw rule.
inline constexpr const char* kUfwComment = "Velvo Vuzo Device Manager";

inline constexpr const char* kReceiptPath = "/var/lib/velvo-vuzo-device-manager/firewall-receipt.json";
inline constexpr const char* kUfwConfPath = "/etc/ufw/ufw.conf";
inline constexpr const char* kUfwDefaultsPath = "/etc/default/ufw";

inline constexpr const char* kFirewalldBusName = "org.fedoraproject.FirewallD1";
inline constexpr const char* kFirewalldConfigInfoAction = "org.fedoraproject.FirewallD1.config.info";

// pkexec's own exit statuses: the user dismissed the dialog; not authorised
// or no authentication agent.
inline constexpr int kPkexecDismissed = 126;
inline constexpr int kPkexecNotAuthorized = 127;

// The folders the tools are taken from, in this order. Never the caller's
// PATH: under sudo or a badly set session it may name anything.
inline constexpr const char* kToolFolders[] = {"/usr/sbin", "/usr/bin", "/sbin", "/bin"};

enum class Backend { None, Firewalld, Ufw };
std::string_view BackendName(Backend b);

using ProgramRun = platform::ProgramRun;
using FileInfo = platform::posix::FileStatus;

struct System {
  // The absolute path of a tool, from kToolFolders only.
  std::function<Result<std::string>(std::string_view name)> findTool;
  // Runs with an argument vector (never a shell), standard input closed,
  // and a fixed environment (PATH of kToolFolders, the C.UTF-8 locale)
  // instead of the caller's.
  std::function<ProgramRun(const std::string& path, const std::vector<std::string>& args)> run;
  std::function<FileInfo(const std::string& path)> fileInfo;
  std::function<Result<std::string>(const std::string& path)> readFile;
  // Replaces a root-owned file, mode 0644, its folder made 0755.
  std::function<Error(const std::string& path, const std::string& content)> writeReceipt;
  std::function<Error(const std::string& path)> removeFile;
  platform::InterfaceLister interfaces;
  std::function<Result<std::string>()> executablePath;
  // This process, as polkit names a subject: pid, start time, uid.
  std::function<std::string()> processId;
  std::function<std::string()> processStartTime;
  std::function<std::string()> userId;
  std::function<bool()> isRoot;
};

// The real machine.
System PlatformSystem();

// --- Reading the tools' outputs (pure) -----------------------------------------

// Shell-style "KEY=value" lines (ufw's files): quotes stripped, comments and
// blank lines skipped. Returns the value of `key`, if set.
std::optional<std::string> ConfigValue(std::string_view text, std::string_view key);

// The "data" array of busctl's --json=short answer; an error for anything
// else.
Result<Json> BusctlData(std::string_view output);

// Whether zone settings (getZoneSettings2's a{sv} as busctl writes it) let
// UDP kFirstPort..kLastPort in: target ACCEPT, our service, or ports that
// together cover the range.
bool ZoneLetsAnswersIn(const Json& zoneSettings);

// Whether "udp" port entries ("15055-15155", "15100") cover first..last.
bool PortsCover(const std::vector<std::string>& udpPorts, int first, int last);

// The services and ports of each zone, as "firewall-cmd --list-all-zones"
// (and firewall-offline-cmd) write them: a zone's name at the start of a
// line, its entries indented ("  services: ssh dhcpv6-client",
// "  ports: 15055-15155/udp").
struct ZoneEntries {
  std::string name;
  std::vector<std::string> services;
  std::vector<std::string> ports;  // "15055-15155/udp"
};
std::vector<ZoneEntries> ParseZoneListing(std::string_view text);

// What the elevated instance leaves behind for the unprivileged check.
struct Receipt {
  Backend backend = Backend::None;
  std::vector<std::string> zones;  // firewalld only
  bool service = false;            // firewalld: our service was added (by older versions; now the port)
};
std::string ReceiptText(const Receipt& r);
Result<Receipt> ParseReceipt(std::string_view text);

// The exact command a user without an authentication agent runs instead.
std::string SudoCommand(const std::string& exePath, std::string_view option);

// --- The checks and changes -------------------------------------------------

struct CheckOutcome {
  std::string state;   // one of the firewall states
  std::string reason;  // logged
};

// The desktop instance's check; never prompts.
CheckOutcome Check(const System& sys);

// Which firewall filters this machine's traffic.
Backend DetectBackend(const System& sys, std::string& reason);

// The elevated instance's work: the rule and the receipt. Stderr-style text
// for the user in `message`.
Error AddRule(const System& sys, std::string& message);
Error DeleteRule(const System& sys, std::string& message);

// The desktop instance's request: pkexec with the program's absolute path
// and one option. Returns the pkexec status (or -1 when it could not run).
// pkexec is offered only for a program whose file and folder no one but
// root may write; for any other the user gets the sudo command, as without
// an authentication agent: an administrator's consent would otherwise run
// as root whatever a user had put there.
struct ElevationOutcome {
  int status = -1;
  std::string flag;                // the flag to store; empty: leave it
  std::optional<std::string> sudo;  // the command to show the user instead
};
ElevationOutcome Elevate(const System& sys, bool add);

}  // namespace velvo::firewall::linuxfw
