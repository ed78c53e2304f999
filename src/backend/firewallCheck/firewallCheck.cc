#include "backend/firewallCheck/firewallCheck.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

#include "base/logging.h"
#include "platform/console.h"
#include "platform/process.h"

namespace velvo::firewall {

namespace {

std::string joinWithBlanks(const std::vector<std::string>& args) {
  std::string joined;
  for (const auto& a : args) {
    if (!joined.empty()) joined += ' ';
    joined += a;
  }
  return joined;
}

// The length of the single-quote character at `pos` in UTF-8 text: 1 for the
// ASCII quote, 3 for U+2018..U+201B (which PowerShell also ends a literal
// with), 0 for anything else.
size_t singleQuoteLength(std::string_view text, size_t pos) {
  if (text[pos] == '\'') return 1;
  if (pos + 2 < text.size() && text[pos] == '\xE2' && text[pos + 1] == '\x80' && text[pos + 2] >= '\x98' &&
      text[pos + 2] <= '\x9B') {
    return 3;
  }
  return 0;
}

}  // namespace

std::string DeletionScript(std::string_view exePath) {
  std::string literal = "'";
  for (size_t i = 0; i < exePath.size();) {
    if (const size_t n = singleQuoteLength(exePath, i)) {
      const std::string_view quote = exePath.substr(i, n);
      literal.append(quote).append(quote);
      i += n;
    } else {
      literal += exePath[i++];
    }
  }
  literal += "'";
  // Errors stop the script, so a rule that cannot be removed shows as a
  // non-zero exit status. The filters are collected before the first removal,
  // so removing never changes the listing being walked. One line: the script
  // is a single command-line argument.
  return "$ErrorActionPreference = 'Stop'; $exe = " + literal +
         "; $filters = @(Get-NetFirewallApplicationFilter | Where-Object { $_.Program -eq $exe }); "
         "foreach ($f in $filters) { Get-NetFirewallRule -AssociatedNetFirewallApplicationFilter $f | "
         "Remove-NetFirewallRule }";
}

Manager::System Manager::PlatformSystem() {
  return System{
      .executablePath = [] { return platform::ExecutablePath(); },
      .findProgram = [](std::string_view name) { return platform::FindProgram(name); },
      .runProgram = [](const std::string& path,
                       const std::vector<std::string>& args) { return platform::RunProgram(path, args); },
      .shellExecute = [](std::string_view verb, const std::string& path, const std::vector<std::string>& args,
                         int showMode) { return platform::ShellExecute(verb, path, args, showMode); },
      .isAdministrator = [] { return platform::IsAdministrator(); },
      .writeStandardError = [](std::string_view text) { platform::WriteStandardError(text); },
      .consoleCodePage = [] { return platform::ConsoleOutputCodePage(); },
      .exit =
          [](int status) {
            std::fflush(nullptr);
            std::_Exit(status);
          },
      .linuxTools = linuxfw::PlatformSystem(),
  };
}

struct Manager::Pending {
  std::mutex mutex;
  std::condition_variable done;
  bool running = false;  // guarded by mutex
  bool closed = false;   // guarded by mutex: the manager is gone, and so may be the notifier's target
};

Manager::Manager(Kind kind, settings::Store& store, Options options, System system)
    : kind_(kind),
      store_(store),
      options_(options),
      system_(std::move(system)),
      pending_(std::make_shared<Pending>()) {}

Manager::~Manager() {
  if (!pending_) return;  // moved from
  std::lock_guard lock(pending_->mutex);
  pending_->closed = true;
}

void Manager::SetNotifier(std::function<void(const Error&)> notify) { notify_ = std::move(notify); }

void Manager::WaitForPendingChange() {
  std::unique_lock lock(pending_->mutex);
  pending_->done.wait(lock, [&] { return !pending_->running; });
}

Manager Manager::ForThisSystem(settings::Store& store, Options options, System system) {
#ifdef _WIN32
  return Manager(Kind::WindowsFirewall, store, options, std::move(system));
#else
  return Manager(Kind::Linux, store, options, std::move(system));
#endif
}

void Manager::end(int status) {
  system_.exit(status);
  // The process end never comes back; should a replacement return, stopping
  // here beats carrying on as though the change had not ended the process.
  std::abort();
}

void Manager::refuseUnsupported(std::string_view what) {
  logging::Error("Firewall management is not supported on this system", "request", std::string(what));
  system_.writeStandardError(std::string(kRuleName) +
                             ": firewall management is not supported on this system; " + std::string(what) +
                             " was not carried out\n");
  end(1);
}

// --- Reading the state -----------------------------------------------------

std::string Manager::ReadFirewallRule() {
  logging::Info("Get firewall rule");
  std::string state = GetFirewallRuleFunction();
  logging::Info("Firewall rule get completed", "result", state);
  return state;
}

std::string Manager::GetFirewallRuleFunction() {
  if (kind_ == Kind::Unsupported) {
    if (options_.addFirewallRules) refuseUnsupported(kAddFirewallRulesArg);
    if (options_.deleteFirewallRules) refuseUnsupported(kDeleteFirewallRulesArg);
    return kNotSupported;
  }
  if (kind_ == Kind::Linux) {
    if (options_.addFirewallRules) linuxElevatedInstance(true);
    if (options_.deleteFirewallRules) linuxElevatedInstance(false);
    logging::Info("Starting Linux firewall rule reading");
    const linuxfw::CheckOutcome outcome = linuxfw::Check(system_.linuxTools);
    if (outcome.state == kError) {
      logging::Error("Error when getting firewall", "reason", outcome.reason);
    } else {
      logging::Info("Firewall check", "state", outcome.state, "reason", outcome.reason);
    }
    return outcome.state;
  }
  logging::Info("Starting Windows firewall rule reading");
  logging::Info("Firewall add flag read", "addFirewallRules", options_.addFirewallRules);
  if (options_.addFirewallRules) SetFirewallRuleFunction();
  if (options_.deleteFirewallRules) DeleteFirewallRuleFunction();

  const auto found = checkFirewallRule();
  if (found.err) {
    logging::Error("Error when getting firewall");
    return kError;
  }
  if (found.value) {
    logging::Info("Firewall rules are correctly configured");
    return kCorrect;
  }
  logging::Info("Firewall rules are NOT correctly configured");
  return kNotSet;
}

Result<Manager::Prepared> Manager::prepareExeCommand() {
  logging::Info("prepare exe command");
  auto exe = system_.executablePath();
  if (exe.err) {
    logging::Error("Failed to get executable path", "error", ErrorDetail(exe.err));
    return {{}, exe.err};
  }
  auto netsh = system_.findProgram("netsh");
  if (netsh.err) {
    logging::Error("Failed to locate netsh binary", "error", ErrorDetail(netsh.err));
    return {{}, netsh.err};
  }
  return {Prepared{kRuleName, std::move(exe.value), std::move(netsh.value)}, {}};
}

Result<bool> Manager::checkFirewallRule() {
  auto prepared = prepareExeCommand();
  if (prepared.err) return {false, prepared.err};
  const auto& p = prepared.value;

  const auto run = system_.runProgram(
      p.netshPath, {"advfirewall", "firewall", "show", "rule", "name=" + p.ruleName, "verbose"});
  // netsh writes in the console's code page and our path is UTF-8: only the
  // decoded output holds the same text for a path with letters beyond ASCII
  // (C:\Users\Jürgen\...). Should the decoding fail, the bytes as they came
  // still match a plain ASCII path.
  std::string output = run.value;
  const unsigned codePage = system_.consoleCodePage();
  if (auto decoded = platform::DecodeConsoleOutput(run.value, codePage); decoded.err) {
    logging::Warn("netsh output could not be decoded", "codePage", codePage, "error", decoded.err);
  } else {
    output = std::move(decoded.value);
  }
  logging::Debug("netsh output received", "output", output);
  if (run.err) {
    logging::Error("netsh failed", "error", run.err);
    return {false, run.err};
  }
  // Exactly our path, letter case included: a rule of the same name that
  // allows an older installation elsewhere is not ours.
  const bool found = output.find(p.exePath) != std::string::npos;
  logging::Info("Firewall rule check result", "rule_found", found);
  return {found, {}};
}

// --- Changing the rule -------------------------------------------------------

Error Manager::addFirewallRule() {
  auto prepared = prepareExeCommand();
  if (prepared.err) return prepared.err;
  const auto& p = prepared.value;

  // The shell joins these with blanks into one parameter text, so the values
  // with blanks carry their own quotes.
  const std::vector<std::string> args = {"advfirewall",
                                         "firewall",
                                         "add",
                                         "rule",
                                         "name=\"" + p.ruleName + "\"",
                                         "dir=in",
                                         "action=allow",
                                         "program=\"" + p.exePath + "\""};
  logging::Debug("Executing firewall rule add via elevation", "netsh", p.netshPath, "args", joinWithBlanks(args));
  // Started, not waited for: netsh's own result shows at the next check.
  if (Error err = open(p.netshPath, args)) {
    logging::Error("Failed to add firewall rule", "error", err);
    return err;
  }
  return {};
}

Error Manager::deleteFirewallRule() {
  auto prepared = prepareExeCommand();
  if (prepared.err) return prepared.err;
  return deleteWithPowerShell(prepared.value.exePath);
}

Error Manager::deleteWithPowerShell(const std::string& exePath) {
  auto powershell = system_.findProgram("powershell");
  if (powershell.err) return powershell.err;
  const std::string script = DeletionScript(exePath);
  logging::Debug("Deleting firewall rules via PowerShell", "powershell", powershell.value, "script", script);
  return system_.runProgram(powershell.value, {"-NoProfile", "-NonInteractive", "-Command", script}).err;
}

void Manager::SetFirewallRuleFunction() {
  if (kind_ == Kind::Unsupported) refuseUnsupported(kAddFirewallRulesArg);
  if (kind_ == Kind::Linux) linuxElevatedInstance(true);
  logging::Info("Set firewall rule");
  // Whatever rules already name this executable go first, so exactly one
  // remains.
  if (Error err = deleteFirewallRule()) {
    logging::Error("Failed to delete existing firewall rule", "error", err);
    store_.SetFirewallFlag(kError);
    end(1);
  }
  if (Error err = addFirewallRule()) {
    logging::Error("Failed to add firewall rule", "error", err);
    store_.SetFirewallFlag(kError);
    end(1);
  }
  logging::Info("Firewall rule successfully added — exiting setter instance");
  store_.SetFirewallFlag(kCorrect);
  end(0);
}

void Manager::DeleteFirewallRuleFunction() {
  if (kind_ == Kind::Unsupported) refuseUnsupported(kDeleteFirewallRulesArg);
  if (kind_ == Kind::Linux) linuxElevatedInstance(false);
  logging::Info("Delete firewall rules");
  if (Error err = deleteFirewallRule()) {
    logging::Error("Failed to delete firewall rule", "error", err);
    store_.SetFirewallFlag(kError);
    end(1);
  }
  logging::Info("Firewall rule successfully deleted");
  store_.SetFirewallFlag(kNotSet);
  end(0);
}

// --- Elevation -----------------------------------------------------------------

void Manager::StartAdminProcessAndSetFirewallRule() {
  logging::Info("Set firewall rule using admin process");
  StartAdminProcessAndSetFirewallFunction();
}

void Manager::StartAdminProcessAndDeleteFirewallRule() {
  logging::Info("Delete firewall rules using admin process");
  StartAdminProcessAndDeleteFirewallFunction();
}

void Manager::StartAdminProcessAndSetFirewallFunction() {
  // Here the request comes from the window, which must keep running: there is
  // nothing to do and no reason to end the process.
  if (kind_ == Kind::Unsupported) {
    logging::Error("Firewall management is not supported on this system", "request", kAddFirewallRulesArg);
    return;
  }
  if (kind_ == Kind::Linux) return startLinuxChange(true);
  logging::Info("Start admin process for adding — initiating elevation workflow");
  if (amAdmin()) {
    logging::Info("Process has admin rights => set firewall directly");
    SetFirewallRuleFunction();
  }
  logging::Info("Missing admin rights — starting elevated instance to configure firewall");
  runAs({kAddFirewallRulesArg});
}

void Manager::StartAdminProcessAndDeleteFirewallFunction() {
  if (kind_ == Kind::Unsupported) {
    logging::Error("Firewall management is not supported on this system", "request", kDeleteFirewallRulesArg);
    return;
  }
  if (kind_ == Kind::Linux) return startLinuxChange(false);
  logging::Info("Start admin process for deletion — initiating elevation workflow");
  if (amAdmin()) {
    logging::Info("Process has admin rights => set firewall directly");
    DeleteFirewallRuleFunction();
  }
  logging::Info("Missing admin rights — starting elevated instance to delete firewall rules");
  runAs({kDeleteFirewallRulesArg});
}

bool Manager::amAdmin() {
  logging::Info("Checking admin privileges");
  const bool admin = system_.isAdministrator();
  logging::Info("Admin check result", "isAdmin", admin);
  return admin;
}

// --- Linux ---------------------------------------------------------------------

// The elevated instance: root, started by pkexec (or sudo) with one option.
// It changes the firewall and the receipt and nothing else: no settings, no
// log file (its home is root's), and what it has to say goes to standard
// error, which pkexec hands back to the desktop instance.
void Manager::linuxElevatedInstance(bool add) {
  std::string message;
  const Error err = add ? linuxfw::AddRule(system_.linuxTools, message)
                        : linuxfw::DeleteRule(system_.linuxTools, message);
  if (err) {
    system_.writeStandardError(std::string(kRuleName) + ": the firewall was not changed completely: " + err.Message() +
                               "\n");
    end(1);
  }
  system_.writeStandardError(std::string(kRuleName) + ": " + message + "\n");
  end(0);
}

// The desktop instance's request. The password dialog may stay open for
// minutes, so a worker thread waits for it and the page's call returns at
// once. One change at a time: a second request while the first waits for
// the user is dropped.
void Manager::startLinuxChange(bool add) {
  {
    std::lock_guard lock(pending_->mutex);
    if (pending_->running) {
      logging::Warn("A firewall change is already waiting for authorisation; this request is dropped");
      return;
    }
    pending_->running = true;
  }
  logging::Info(add ? "Start admin process for adding — initiating elevation workflow"
                    : "Start admin process for deletion — initiating elevation workflow");
  // Detached: the dialog may outlast the window, and the process may end
  // while it is open. The thread holds its own copies and the shared state;
  // the store is the process-wide one, which lives as long as the process.
  std::thread([tools = system_.linuxTools, pending = pending_, notify = notify_, store = &store_, add] {
    linuxfw::ElevationOutcome outcome;
    if (tools.isRoot()) {
      // Root needs no one's consent: the change happens here, and this
      // process keeps running.
      std::string message;
      const Error err = add ? linuxfw::AddRule(tools, message) : linuxfw::DeleteRule(tools, message);
      if (err) logging::Error(add ? "Failed to add firewall rule" : "Failed to delete firewall rule", "error", err);
      outcome.flag = err ? kError : (add ? kCorrect : kNotSet);
    } else {
      outcome = linuxfw::Elevate(tools, add);
    }
    {
      // The user may answer the password dialog after the window closed:
      // once the manager is gone, what the notifier and the store belong to
      // may be too, so the outcome is only logged.
      std::lock_guard lock(pending->mutex);
      if (pending->closed) {
        logging::Info("Firewall change finished after the end of the run", "flag", outcome.flag);
      } else {
        if (!outcome.flag.empty()) store->SetFirewallFlag(outcome.flag);
        if (outcome.sudo && notify) notify(errors::FW01RunWithSudo(*outcome.sudo));
      }
      pending->running = false;
    }
    pending->done.notify_all();
  }).detach();
}

// --- Starting programs through the shell ------------------------------------

void Manager::runAs(const std::vector<std::string>& args) {
  logging::Info("_runAs called with", "params", args);
  auto exe = system_.executablePath();
  if (exe.err) {
    logging::Error("Failed to get executable path", "error", ErrorDetail(exe.err));
    return;
  }
  // A refused elevation is logged by runFunction; the window has nothing to
  // show for it, so the outcome goes no further.
  (void)runFunction(exe.value, "runas", args, kShowNormal);
}

Error Manager::open(const std::string& program, const std::vector<std::string>& args) {
  logging::Info("_open called with", "params", args);
  return runFunction(program, "open", args, kShowHidden);
}

// The shell's execute call starts the program in the current working folder
// with the arguments joined by single blanks (the platform seam does both).
Error Manager::runFunction(const std::string& program, std::string_view verb, const std::vector<std::string>& args,
                           int showMode) {
  if (Error err = system_.shellExecute(verb, program, args, showMode)) {
    logging::Error("_runFunction failed with", "error", err);
    return err;
  }
  return {};
}

}  // namespace velvo::firewall
