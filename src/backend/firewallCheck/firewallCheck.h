// The program's one inbound firewall rule: checks whether it is in place,
// adds it and deletes it. The cameras answer our find requests with UDP
// datagrams, and a firewall that keeps them out makes discovery fail.
//
// Adding and deleting need administrator rights. A process without them
// starts a second, elevated instance of the program with "--add-firewall-rules"
// or "--delete-firewall-rules"; that instance does the change inside
// ReadFirewallRule at start-up, stores the outcome as the settings' firewall
// flag and ends (status 0 or 1) without opening a window.
//
// Windows has its own firewall (netsh and PowerShell); Linux has firewalld or
// ufw (linuxFirewall.h), elevated through pkexec. Both kinds are compiled on
// every system (so they are tested everywhere) and Manager::ForThisSystem
// picks the one that fits.
//
// Every system call goes through Manager::System, so tests replace the
// programs, the executable path, the administrator test and the process end.
//
// Thread safety: a Manager does not change after construction, and the store
// is safe from any thread, so every operation may be called from any thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "backend/errors/errors.h"
#include "backend/firewallCheck/linuxFirewall.h"
#include "backend/firewallStates/firewallStates.h"
#include "backend/settings/settings.h"

namespace velvo::firewall {

// The rule's name: the program's title.
inline constexpr const char* kRuleName = "Velvo Vuzo Device Manager";

// The command-line options of the elevated instance, as it is started.
inline constexpr const char* kAddFirewallRulesArg = "--add-firewall-rules";
inline constexpr const char* kDeleteFirewallRulesArg = "--delete-firewall-rules";

// Show modes of the shell's execute call.
inline constexpr int kShowHidden = 0;
inline constexpr int kShowNormal = 1;

// The PowerShell script that removes every firewall rule whose application
// filter names `exePath`, whatever the rule's name (the comparison ignores
// case, as PowerShell's -eq does). The path is embedded as a single-quoted
// literal; PowerShell reads the typographic quotes U+2018..U+201B as single
// quotes too, so each of those is doubled along with the ASCII one, and the
// literal always holds exactly the path.
std::string DeletionScript(std::string_view exePath);

// The values of the two command-line options, parsed at start-up.
struct Options {
  bool addFirewallRules = false;
  bool deleteFirewallRules = false;
};

class Manager {
 public:
  // The system calls the manager makes.
  struct System {
    std::function<Result<std::string>()> executablePath;
    std::function<Result<std::string>(std::string_view name)> findProgram;
    // Waits for the program; stdout is the result, non-zero status an error.
    std::function<Result<std::string>(const std::string& path, const std::vector<std::string>& args)> runProgram;
    std::function<Error(std::string_view verb, const std::string& path, const std::vector<std::string>& args,
                        int showMode)>
        shellExecute;
    std::function<bool()> isAdministrator;
    std::function<void(std::string_view text)> writeStandardError;
    // The code page netsh writes its output in (platform::ConsoleOutputCodePage).
    std::function<unsigned()> consoleCodePage;
    // Ends the process with the status and must not return. A replacement in
    // a test throws instead, which unwinds the operation that ended it.
    std::function<void(int status)> exit;
    // What the Linux kind reaches: the firewall tools, files, pkexec.
    linuxfw::System linuxTools;
  };

  // The platform's calls. The process end skips static destructors: it may
  // happen on a bound call's thread while other threads still run, and the
  // settings and the log are already on disk by then.
  static System PlatformSystem();

  enum class Kind {
    WindowsFirewall,  // netsh and PowerShell manage the rule
    Linux,            // firewalld or ufw, elevated through pkexec
    Unsupported,      // no such firewall: FW_NOT_SUPPORTED, options refused
  };

  Manager(Kind kind, settings::Store& store, Options options, System system = PlatformSystem());

  // The manager that fits the system the program was built for.
  static Manager ForThisSystem(settings::Store& store, Options options, System system);

  // The rule's state (one of the texts of firewallStates.h). With either
  // option set this ends the process instead of returning.
  std::string ReadFirewallRule();
  std::string GetFirewallRuleFunction();

  // The user's add and delete requests: done here when this process has
  // administrator rights (the process then ends), otherwise handed to an
  // elevated instance, and this returns at once.
  void StartAdminProcessAndSetFirewallRule();
  void StartAdminProcessAndDeleteFirewallRule();
  void StartAdminProcessAndSetFirewallFunction();
  void StartAdminProcessAndDeleteFirewallFunction();

  // Replace (delete, then add) or delete the rule, store the outcome as the
  // firewall flag and end the process: status 0 on success, 1 on failure.
  [[noreturn]] void SetFirewallRuleFunction();
  [[noreturn]] void DeleteFirewallRuleFunction();

  // A Linux change still waiting for the user's consent when the manager
  // goes stores and reports nothing afterwards.
  ~Manager();
  Manager(Manager&&) = default;
  Manager& operator=(Manager&&) = delete;

  // Where the outcome of a Linux change reaches the user (a coded error for
  // the page's notices). Set once, before the first request.
  void SetNotifier(std::function<void(const Error&)> notify);

  // Linux changes run on a worker thread of their own, since the password
  // dialog may stay open for minutes; this waits until none is running.
  void WaitForPendingChange();

 private:
  struct Prepared {
    std::string ruleName;
    std::string exePath;
    std::string netshPath;
  };

  Result<bool> checkFirewallRule();
  Error addFirewallRule();
  Error deleteFirewallRule();
  Error deleteWithPowerShell(const std::string& exePath);
  Result<Prepared> prepareExeCommand();
  void runAs(const std::vector<std::string>& args);
  Error open(const std::string& program, const std::vector<std::string>& args);
  Error runFunction(const std::string& program, std::string_view verb, const std::vector<std::string>& args,
                    int showMode);
  bool amAdmin();

  void startLinuxChange(bool add);
  [[noreturn]] void linuxElevatedInstance(bool add);

  [[noreturn]] void end(int status);
  [[noreturn]] void refuseUnsupported(std::string_view what);

  Kind kind_;
  settings::Store& store_;
  Options options_;
  System system_;
  std::function<void(const Error&)> notify_;
  // Shared with the worker thread, which may outlive a bound call.
  struct Pending;
  std::shared_ptr<Pending> pending_;
};

// On Linux the elevated instance runs with root's home and working folder:
// it must leave no settings and no log there.
#ifdef _WIN32
inline constexpr bool kElevatedInstanceWritesFiles = true;
#else
inline constexpr bool kElevatedInstanceWritesFiles = false;
#endif

}  // namespace velvo::firewall
