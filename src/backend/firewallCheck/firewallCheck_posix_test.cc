/*
 * Exercises the firewall Manager on a POSIX host by putting fake netsh and powershell shell
 * scripts alone on the search path and replacing the Manager's system hooks with fixture lambdas.
 * Each test sets fixture fields and fake programs first, then builds a Manager through manager(),
 * calls one entry point, and inspects the calls file, the recorded shell calls, the settings file
 * and the captured log. Hooked exits throw ProcessEnded, so endStatus can tell an ended process
 * from a returned call. Standalone tests cover the quoting in DeletionScript and the fixed
 * environment linuxfw gives the tools it runs.
 */
#include "backend/firewallCheck/firewallCheck.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include "base/jsonText.h"
#include "support/testSupport.h"

namespace velvo::firewall {
namespace {

namespace fs = std::filesystem;
using velvo::testing::CapturedLog;
using velvo::testing::ReadFile;
using velvo::testing::TempDir;
using velvo::testing::WriteFile;
using namespace std::chrono_literals;

// The path the executablePath hook reports unless a test sets exe_; it holds spaces, so the
// quoting in the netsh and powershell arguments matters.
const std::string kExe = R"(C:\Program Files\Velvo Vuzo\VelvoVuzoDeviceManager.exe)";
// Holds an ASCII single quote, which must be doubled inside the PowerShell single-quoted literal
// but passed unchanged to netsh.
const std::string kExeWithQuote = R"(C:\Users\O'Brien\Velvo Vuzo\VelvoVuzoDeviceManager.exe)";

// The exact arguments the read-only check must give netsh; the rule name with its spaces is one
// element, and argsOf reads one argument per line, so a split name would show as extra elements.
const std::vector<std::string> kCheckArgs = {"advfirewall", "firewall", "show", "rule",
                                             "name=Velvo Vuzo Device Manager", "verbose"};

// Expected arguments of the netsh add started through shellExecute: the rule name and the program
// path carry their own double quotes inside the argument strings.
std::vector<std::string> addArgs(const std::string& exe) {
  return {"advfirewall", "firewall",     "add",          "rule", "name=\"Velvo Vuzo Device Manager\"",
          "dir=in",      "action=allow", "program=\"" + exe + "\""};
}

// Expected powershell arguments; the script comes from DeletionScript itself, so these tests check
// how it is passed, and the FirewallDeletionScript tests check its text.
std::vector<std::string> deleteArgs(const std::string& exe) {
  return {"-NoProfile", "-NonInteractive", "-Command", DeletionScript(exe)};
}

// What a replaced process end throws, so the test sees the status and nothing
// after the end runs.
struct ProcessEnded {
  // The status handed to the exit hook.
  int status;
};

// One shellExecute call as the hook received it; the defaulted equality lets tests compare whole
// expected vectors, verb, path, arguments and show mode alike.
struct ShellCall {
  std::string verb;
  std::string path;
  std::vector<std::string> args;
  int showMode;
  bool operator==(const ShellCall&) const = default;
};

// Splits on newlines; text ending in a newline gives no empty last element, and empty text gives
// an empty vector.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The programs netsh and powershell are shell scripts in a folder that is the
// whole search path. Each appends its name to "calls" (the shell's execute
// call does too, so the file shows the order of everything started), writes
// its arguments one per line to "<name>.args", prints "<name>.out" and ends
// with the status in "<name>.status".
class FirewallFixture : public ::testing::Test {
 protected:
  // PATH is saved, or noted as unset, and then set to the fake folder alone, so every program the
  // Manager starts by name is a fake or is not found at all.
  FirewallFixture() {
    const char* path = std::getenv("PATH");
    if (path) savedPath_ = path;
    setenv("PATH", bin_.path().c_str(), 1);
    store_.LoadSettings(kNotSet);
  }
  // A PATH that was unset is unset again rather than left empty, so later tests see the
  // environment as it was.
  ~FirewallFixture() override {
    if (savedPath_) {
      setenv("PATH", savedPath_->c_str(), 1);
    } else {
      unsetenv("PATH");
    }
  }

  // Writes an executable script named after the program plus its output and status files. The
  // script sets its own PATH because the test's PATH holds only the fake folder and it needs
  // dirname and cat. Calling fake again for the same name replaces output and status; the args
  // file is overwritten on each run, while the calls file keeps growing until a test removes it.
  void fake(const std::string& name, const std::string& output = "", int status = 0) {
    const fs::path script = bin_.path() / name;
    WriteFile(script, "#!/bin/sh\n"
                      "PATH=/usr/bin:/bin\n"
                      "here=$(dirname \"$0\")\n"
                      "echo " + name + " >> \"$here/calls\"\n"
                      "printf '%s\\n' \"$@\" > \"$here/" + name + ".args\"\n"
                      "cat \"$here/" + name + ".out\"\n"
                      "exit \"$(cat \"$here/" + name + ".status\")\"\n");
    // Without the execute bit the Manager could not start the script; owner_all gives the owner
    // read, write and execute.
    fs::permissions(script, fs::perms::owner_all);
    WriteFile(bin_.path() / (name + ".out"), output);
    WriteFile(bin_.path() / (name + ".status"), std::to_string(status));
  }

  // Empty when the program never ran in this folder; otherwise only the arguments of its latest
  // run.
  std::vector<std::string> argsOf(const std::string& name) const {
    const fs::path file = bin_.path() / (name + ".args");
    return fs::exists(file) ? lines(ReadFile(file)) : std::vector<std::string>{};
  }
  std::vector<std::string> calls() const {
    const fs::path file = bin_.path() / "calls";
    return fs::exists(file) ? lines(ReadFile(file)) : std::vector<std::string>{};
  }
  // Where a lookup through PATH finds netsh; the shell call for the add must name this absolute
  // path.
  std::string netshPath() const { return (bin_.path() / "netsh").string(); }

  fs::path settingsFile() const { return data_.path() / "s.json"; }
  // Reads the flag back from the file on disk rather than from store_, so tests see what was
  // actually persisted.
  std::string storedFlag() const {
    return Json::parse(ReadFile(settingsFile()))["FirewallFlag"].get<std::string>();
  }

  // Starts from the platform hooks and replaces the ones the Manager's decisions depend on. The
  // lambdas capture this and read the fields when called, so a field changed after manager() still
  // takes effect, and a Manager must not outlive the fixture.
  Manager::System system() {
    Manager::System s = Manager::PlatformSystem();
    s.executablePath = [this]() -> Result<std::string> {
      // A set exeError_ makes the path lookup fail with that error and an empty value.
      if (exeError_) return {{}, exeError_};
      return {exe_, {}};
    };
    s.shellExecute = [this](std::string_view verb, const std::string& path, const std::vector<std::string>& args,
                            int showMode) {
      shellCalls_.push_back({std::string(verb), path, args, showMode});
      // Records the call and appends "shell <verb>" to the same calls file the fake programs
      // append to, so one file shows the order of both; nothing is started, and shellError_ is
      // returned, empty by default.
      std::ofstream(bin_.path() / "calls", std::ios::app) << "shell " << verb << "\n";
      return shellError_;
    };
    s.isAdministrator = [this] { return admin_; };
    s.writeStandardError = [this](std::string_view text) { stderr_ += text; };
    s.consoleCodePage = [this] { return codePage_; };
    // Throwing stops the Manager at its exit call, as a real exit would, instead of ending the
    // test binary.
    s.exit = [](int status) { throw ProcessEnded{status}; };
    return s;
  }

  Manager manager(Options options = {}, Manager::Kind kind = Manager::Kind::WindowsFirewall) {
    return Manager(kind, store_, options, system());
  }

  // The status the process ended with, or nothing when the call returned.
  template <class F>
  std::optional<int> endStatus(F&& call) {
    try {
      call();
    } catch (const ProcessEnded& e) {
      return e.status;
    }
    return std::nullopt;
  }

  // The first captured record with this message, or nullopt when none was logged.
  std::optional<Json> record(const std::string& msg) const {
    for (const auto& r : log_.Records())
      if (r["msg"] == msg) return r;
    return std::nullopt;
  }

  TempDir bin_;
  TempDir data_;
  std::optional<std::string> savedPath_;
  CapturedLog log_;
  // Declared after data_, since members are built in declaration order and the lambda copies the
  // path of data_; the settings live in s.json in that folder.
  settings::Store store_{[dir = data_.path()]() -> Result<fs::path> { return {dir / "s.json", {}}; }, 1h};

  std::string exe_ = kExe;
  unsigned codePage_ = 65001;  // what netsh writes in
  Error exeError_;
  bool admin_ = false;
  Error shellError_;
  std::vector<ShellCall> shellCalls_;
  std::string stderr_;
};

// --- The check ---------------------------------------------------------------

using FirewallCheck = FirewallFixture;

// Only an exact, case-sensitive match of the listed program path with exe_ and a zero status gives
// kCorrect; another path or another letter case gives kNotSet, and any non-zero status gives
// kError even when the path appears in the output. fake is called per case to replace output and
// status.
TEST_F(FirewallCheck, StateFollowsNetshOutputAndStatus) {
  const std::string listing = "Rule Name:                            Velvo Vuzo Device Manager\n"
                              "----------------------------------------------------------------------\n"
                              "Enabled:                              Yes\n"
                              "Direction:                            In\n"
                              "Program:                              ";
  struct Case {
    const char* name;
    std::string output;
    int status;
    const char* want;
  };
  const Case cases[] = {
      {"rule for this executable", listing + kExe + "\nAction: Allow\n", 0, kCorrect},
      {"rule for an older installation", listing + R"(D:\Old\VelvoVuzoDeviceManager.exe)" + "\n", 0, kNotSet},
      {"path in other letter case", listing + R"(c:\program files\velvo vuzo\velvovuzodevicemanager.exe)" + "\n", 0,
       kNotSet},
      {"no such rule", "\nNo rules match the specified criteria.\n", 1, kError},
      {"path printed but netsh failed", listing + kExe + "\n", 2, kError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake("netsh", c.output, c.status);
    EXPECT_EQ(manager().ReadFirewallRule(), c.want);
  }
}

// A user folder with letters beyond ASCII: netsh lists the path in the
// console's OEM code page, our path is UTF-8, and only the decoded listing
// holds the same text.
TEST_F(FirewallCheck, NetshOutputIsReadInTheConsoleCodePage) {
  // Non-ASCII letters in UTF-8, as executablePath reports them.
  exe_ = "C:\\Users\\J\u00fcrgen Gro\u00df\\Caf\u00e9\\VelvoVuzoDeviceManager.exe";
  // oem must decode to exe_ under code pages 850 and 437, as the first two cases require;
  // oemUpperU differs in one byte and must not match after decoding, which shows the comparison
  // stays case-sensitive.
  const std::string oem = "C:\\Users\\J\x81rgen Gro\xE1\\Caf\x82\\VelvoVuzoDeviceManager.exe";
  const std::string oemUpperU = "C:\\Users\\J\x9Argen Gro\xE1\\Caf\x82\\VelvoVuzoDeviceManager.exe";
  struct Case {
    const char* name;
    unsigned codePage;
    std::string output;
    const char* want;
  };
  // An unknown code page leaves the bytes undecoded, so the listing cannot match and the result is
  // kNotSet rather than kError.
  const Case cases[] = {
      {"OEM 850", 850, "Program:  " + oem + "\r\nAction: Allow\r\n", kCorrect},
      {"OEM 437", 437, "Program:  " + oem + "\r\n", kCorrect},
      {"a system that writes UTF-8", 65001, "Program:  " + exe_ + "\r\n", kCorrect},
      {"other letter case after decoding", 850, "Program:  " + oemUpperU + "\r\n", kNotSet},
      {"a code page that cannot be decoded: the bytes as they came", 12345, "Program:  " + oem + "\r\n", kNotSet},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    codePage_ = c.codePage;
    fake("netsh", c.output, 0);
    EXPECT_EQ(manager().ReadFirewallRule(), c.want);
  }

  // The log holds the decoded listing: valid UTF-8, readable as the user's path.
  codePage_ = 850;
  fake("netsh", "Program:  " + oem + "\r\n", 0);
  ASSERT_EQ(manager().ReadFirewallRule(), kCorrect);
  std::string logged;
  // Keeps the last matching record, unlike record(), because the loop above logged earlier
  // listings under the same message.
  for (const auto& r : log_.Records())
    if (r["msg"] == "netsh output received") logged = r["output"];
  EXPECT_EQ(logged, "Program:  " + exe_ + "\r\n");
}

// powershell is faked only so that calls() would show it if the check started it; only netsh may
// run.
TEST_F(FirewallCheck, RunsNetshShowWithTheRuleNameAndChangesNothing) {
  fake("netsh", kExe, 0);
  fake("powershell");

  EXPECT_EQ(manager().ReadFirewallRule(), kCorrect);

  EXPECT_EQ(argsOf("netsh"), kCheckArgs);
  EXPECT_EQ(calls(), std::vector<std::string>{"netsh"});
  const auto done = record("Firewall rule get completed");
  ASSERT_TRUE(done);
  EXPECT_EQ((*done)["result"], kCorrect);
  EXPECT_EQ((*record("Firewall rule check result"))["rule_found"], true);
}

// netsh is removed at the top of each case so the first case really lacks it, and exeError_ is
// reset so a case does not inherit the previous failure. Either missing piece must give kError, an
// ERROR record whose error starts with "Error: ", and no program started.
TEST_F(FirewallCheck, MissingPiecesAreErrorsInDetailForm) {
  struct Case {
    const char* name;
    bool netshOnPath;
    bool exePathFails;
    const char* wantLogged;
  };
  const Case cases[] = {
      {"netsh not on the search path", false, false, "Failed to locate netsh binary"},
      {"executable path unavailable", true, true, "Failed to get executable path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(bin_.path() / "netsh");
    if (c.netshOnPath) fake("netsh", kExe, 0);
    exeError_ = c.exePathFails ? Error("readlink failed") : Error();

    EXPECT_EQ(manager().ReadFirewallRule(), kError);

    const auto logged = record(c.wantLogged);
    ASSERT_TRUE(logged);
    EXPECT_EQ((*logged)["level"], "ERROR");
    EXPECT_TRUE((*logged)["error"].get<std::string>().starts_with("Error: ")) << (*logged)["error"];
    EXPECT_TRUE(log_.Contains("Error when getting firewall"));
    EXPECT_TRUE(calls().empty()) << "nothing may run without both paths";
  }
}

// --- The deletion script -----------------------------------------------------

// The value of the literal after "$exe = " as PowerShell reads it: in a
// single-quoted string, a quote followed by another quote stands for the
// second one; a lone quote ends the string. The five single-quote characters
// are the ASCII one and U+2018..U+201B. Also returns what follows the literal.
std::pair<std::string, std::string> readExeLiteral(const std::string& script) {
  const std::string intro = "$exe = '";
  size_t i = script.find(intro);
  if (i == std::string::npos) return {};
  i += intro.size();
  // Byte length of a quote starting at at: 1 for the ASCII quote, 3 for the UTF-8 form of
  // U+2018..U+201B, 0 otherwise or past the end.
  auto quoteLen = [&](size_t at) -> size_t {
    if (at >= script.size()) return 0;
    if (script[at] == '\'') return 1;
    // The at + 2 < size test keeps the read of the third byte inside the string.
    if (script.compare(at, 2, "\xE2\x80") == 0 && at + 2 < script.size() &&
        static_cast<unsigned char>(script[at + 2]) >= 0x98 && static_cast<unsigned char>(script[at + 2]) <= 0x9B)
      return 3;
    return 0;
  };
  std::string value;
  while (i < script.size()) {
    if (size_t n = quoteLen(i)) {
      // Any two quote characters in a row, ASCII or not, count as one escaped quote, so mixed
      // pairs are read the same way.
      const size_t next = quoteLen(i + n);
      if (!next) return {value, script.substr(i + n)};
      value += script.substr(i + n, next);
      i += n + next;
    } else {
      value += script[i++];
    }
  }
  return {value, ""};
}

// Pins the whole script text; the path appears only once, in the $exe literal, and filters are
// matched on equality with it.
TEST(FirewallDeletionScript, RemovesTheRulesOfEveryFilterNamingThePath) {
  EXPECT_EQ(DeletionScript(kExe),
            "$ErrorActionPreference = 'Stop'; "
            R"($exe = 'C:\Program Files\Velvo Vuzo\VelvoVuzoDeviceManager.exe'; )"
            "$filters = @(Get-NetFirewallApplicationFilter | Where-Object { $_.Program -eq $exe }); "
            "foreach ($f in $filters) { Get-NetFirewallRule -AssociatedNetFirewallApplicationFilter $f | "
            "Remove-NetFirewallRule }");
}

// Each path must come back unchanged from the literal, and the rest must start with the $filters
// statement, so nothing in a path ends the literal early: doubled quotes, a path built to close
// the literal and run another command, typographic quotes, a trailing quote and a $ expression.
TEST(FirewallDeletionScript, LiteralHoldsExactlyThePath) {
  const std::string paths[] = {
      kExe,
      kExeWithQuote,
      R"(C:\a''b\'; Remove-NetFirewallRule -All; '.exe)",
      "C:\\Users\\O\xE2\x80\x99" "Brien\\x.exe",   // U+2019
      "C:\\\xE2\x80\x98quoted\xE2\x80\x9B\\x.exe",  // U+2018 and U+201B
      "C:\\ends with quote'",
      "C:\\Program Files\\$env:TEMP\\x.exe",
  };
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    const auto [value, rest] = readExeLiteral(DeletionScript(path));
    EXPECT_EQ(value, path);
    EXPECT_TRUE(rest.starts_with("; $filters = @(")) << rest;
  }
}

// --- Changing the rule in this process ---------------------------------------

using FirewallChange = FirewallFixture;

// With an option, ReadFirewallRule makes the change and exits instead of reading. Adding runs
// powershell to remove old rules and then asks the shell to open netsh hidden; deleting runs only
// powershell and stores kNotSet. The fake netsh never appears in calls, which shows the state is
// not read.
TEST_F(FirewallChange, SucceedsStoresTheFlagAndEndsWithZero) {
  struct Case {
    const char* name;
    Options options;
    bool readState;  // through ReadFirewallRule with the option, as the elevated instance does
    const char* wantFlag;
    std::vector<std::string> wantCalls;
  };
  const Case cases[] = {
      {"add directly", {}, false, kCorrect, {"powershell", "shell open"}},
      {"--add-firewall-rules", {.addFirewallRules = true}, true, kCorrect, {"powershell", "shell open"}},
      {"--delete-firewall-rules", {.deleteFirewallRules = true}, true, kNotSet, {"powershell"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The calls file and the shell calls are cleared per case, since both only grow.
    fs::remove(bin_.path() / "calls");
    shellCalls_.clear();
    fake("netsh", kExe, 0);
    fake("powershell");  // nothing to remove is a success too
    Manager m = manager(c.options);

    const auto status = endStatus([&] {
      if (c.readState) {
        (void)m.ReadFirewallRule();
      } else {
        m.SetFirewallRuleFunction();
      }
    });

    EXPECT_EQ(status, 0);
    EXPECT_EQ(storedFlag(), c.wantFlag);
    // The old rules go before the new one is added; the state is not read.
    EXPECT_EQ(calls(), c.wantCalls);
    EXPECT_EQ(argsOf("powershell"), deleteArgs(kExe));
    if (std::string_view(c.wantFlag) == kCorrect) {
      EXPECT_EQ(shellCalls_, (std::vector<ShellCall>{{"open", netshPath(), addArgs(kExe), kShowHidden}}));
    }
  }
}

TEST_F(FirewallChange, PathWithSingleQuoteReachesBothPrograms) {
  exe_ = kExeWithQuote;
  fake("netsh");
  fake("powershell");

  EXPECT_EQ(endStatus([&] { manager().SetFirewallRuleFunction(); }), 0);

  const auto args = argsOf("powershell");
  EXPECT_EQ(args, deleteArgs(kExeWithQuote));
  // argsOf splits on newlines, so exactly four elements also show the script reached powershell as
  // one argument.
  ASSERT_EQ(args.size(), 4u);
  EXPECT_NE(args[3].find(R"($exe = 'C:\Users\O''Brien\Velvo Vuzo\VelvoVuzoDeviceManager.exe';)"),
            std::string::npos);
  ASSERT_EQ(shellCalls_.size(), 1u);
  EXPECT_EQ(shellCalls_[0].args, addArgs(kExeWithQuote));
}

// The flag is set to kCorrect first so that a stored kError is visible. A failing deletion stops
// before netsh is asked for, powershell is removed per case so the missing case really lacks it,
// and shellError_ makes the shell fail to start netsh.
TEST_F(FirewallChange, FailureStoresErrorAndEndsWithOne) {
  enum Op { Set, Delete };
  struct Case {
    const char* name;
    Op op;
    bool powershellOnPath;
    int powershellStatus;
    Error shellError;
    const char* wantLogged;
    std::vector<std::string> wantCalls;
  };
  const Case cases[] = {
      {"set: deleting the old rules fails", Set, true, 1, {}, "Failed to delete existing firewall rule",
       {"powershell"}},
      {"set: powershell missing", Set, false, 0, {}, "Failed to delete existing firewall rule", {}},
      {"set: netsh cannot be started", Set, true, 0, Error("access denied"), "Failed to add firewall rule",
       {"powershell", "shell open"}},
      {"delete: powershell fails", Delete, true, 1, {}, "Failed to delete firewall rule", {"powershell"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(bin_.path() / "calls");
    fs::remove(bin_.path() / "powershell");
    fake("netsh");
    if (c.powershellOnPath) fake("powershell", "", c.powershellStatus);
    shellError_ = c.shellError;
    store_.SetFirewallFlag(kCorrect);

    const auto status = endStatus([&] {
      Manager m = manager();
      if (c.op == Set) {
        m.SetFirewallRuleFunction();
      } else {
        m.DeleteFirewallRuleFunction();
      }
    });

    EXPECT_EQ(status, 1);
    EXPECT_EQ(storedFlag(), kError);
    EXPECT_TRUE(log_.Contains(c.wantLogged));
    EXPECT_EQ(calls(), c.wantCalls);
  }
}

// --- Elevation ---------------------------------------------------------------

using FirewallElevation = FirewallFixture;

// With rights, the change happens in this process and it exits with 0; without them, the shell is
// asked to run this executable elevated with the matching option and normal show mode, the call
// returns, nothing runs here and the settings file stays byte for byte as it was.
TEST_F(FirewallElevation, AdminChangesHereOthersStartAnElevatedInstance) {
  enum Op { Add, Delete };
  struct Case {
    const char* name;
    Op op;
    bool admin;
    std::optional<int> wantStatus;
    const char* wantFlag;  // nullptr: the file stays as it was
    std::vector<std::string> wantCalls;
    std::vector<ShellCall> wantShell;
  };
  const Case cases[] = {
      {"add as admin", Add, true, 0, kCorrect, {"powershell", "shell open"},
       {{"open", "", addArgs(kExe), kShowHidden}}},
      {"delete as admin", Delete, true, 0, kNotSet, {"powershell"}, {}},
      {"add without rights", Add, false, std::nullopt, nullptr, {"shell runas"},
       {{"runas", kExe, {"--add-firewall-rules"}, kShowNormal}}},
      {"delete without rights", Delete, false, std::nullopt, nullptr, {"shell runas"},
       {{"runas", kExe, {"--delete-firewall-rules"}, kShowNormal}}},
  };
  // Copied per case because the expected netsh path depends on the temporary folder and is filled
  // in below.
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(bin_.path() / "calls");
    shellCalls_.clear();
    fake("netsh");
    fake("powershell");
    admin_ = c.admin;
    // A known flag makes the snapshot taken next meaningful.
    store_.SetFirewallFlag(kNotDecided);
    const std::string before = ReadFile(settingsFile());
    for (auto& s : c.wantShell)
      if (s.verb == "open") s.path = netshPath();

    const auto status = endStatus([&] {
      Manager m = manager();
      if (c.op == Add) {
        m.StartAdminProcessAndSetFirewallRule();
      } else {
        m.StartAdminProcessAndDeleteFirewallRule();
      }
    });

    EXPECT_EQ(status, c.wantStatus);
    if (c.wantFlag) {
      EXPECT_EQ(storedFlag(), c.wantFlag);
    } else {
      EXPECT_EQ(ReadFile(settingsFile()), before);
    }
    EXPECT_EQ(calls(), c.wantCalls);
    EXPECT_EQ(shellCalls_, c.wantShell);
  }
}

// The refusal by the shell is returned, not turned into an exit, and leaves the settings file
// untouched.
TEST_F(FirewallElevation, RefusedElevationIsLoggedAndChangesNothing) {
  shellError_ = Error("The operation was canceled by the user.");
  const std::string before = ReadFile(settingsFile());

  EXPECT_EQ(endStatus([&] { manager().StartAdminProcessAndSetFirewallRule(); }), std::nullopt);

  EXPECT_TRUE(log_.Contains("_runFunction failed with"));
  EXPECT_EQ(ReadFile(settingsFile()), before);
}

// --- A system without this firewall -----------------------------------------

using FirewallUnsupported = FirewallFixture;

// Even with administrator rights, an unsupported kind reads kNotSupported and starts neither a
// fake program nor a shell call.
TEST_F(FirewallUnsupported, ReportsNotSupportedAndRunsNothing) {
  fake("netsh", kExe, 0);
  fake("powershell");
  admin_ = true;  // root may not change what does not exist either
  Manager m = manager({}, Manager::Kind::Unsupported);

  EXPECT_EQ(m.ReadFirewallRule(), kNotSupported);
  EXPECT_EQ(endStatus([&] { m.StartAdminProcessAndSetFirewallRule(); }), std::nullopt);
  EXPECT_EQ(endStatus([&] { m.StartAdminProcessAndDeleteFirewallRule(); }), std::nullopt);

  EXPECT_TRUE(calls().empty());
  EXPECT_TRUE(shellCalls_.empty());
}

// Asked to add or delete through an option, an unsupported kind writes a message to standard error
// and exits with 1 without touching settings or starting a program.
TEST_F(FirewallUnsupported, OptionsEndWithOneAndStoreNothing) {
  fake("netsh", kExe, 0);
  fake("powershell");
  const Options cases[] = {{.addFirewallRules = true}, {.deleteFirewallRules = true}};
  for (const auto& options : cases) {
    SCOPED_TRACE(options.addFirewallRules ? "--add-firewall-rules" : "--delete-firewall-rules");
    stderr_.clear();
    const std::string before = ReadFile(settingsFile());

    const auto status = endStatus([&] { (void)manager(options, Manager::Kind::Unsupported).ReadFirewallRule(); });

    EXPECT_EQ(status, 1);
    EXPECT_NE(stderr_.find("firewall management is not supported on this system"), std::string::npos) << stderr_;
    EXPECT_EQ(ReadFile(settingsFile()), before);
    EXPECT_TRUE(calls().empty());
  }
}

// The elevated instance runs as root: the tools it starts get a fixed
// environment, never what its caller (sudo, a user's session) passed on.
TEST(LinuxFirewallTools, RunWithAFixedEnvironmentOnly) {
  const char* path = std::getenv("PATH");
  const std::string pathBefore = path ? path : "";
  ASSERT_EQ(::setenv("PYTHONPATH", "/home/someone/python", 1), 0);
  ASSERT_EQ(::setenv("PATH", ("/home/someone/bin:" + pathBefore).c_str(), 1), 0);
  const linuxfw::System sys = linuxfw::PlatformSystem();
  auto env = sys.findTool("env");
  const linuxfw::ProgramRun r = env.err ? linuxfw::ProgramRun{} : sys.run(env.value, {});
  ::unsetenv("PYTHONPATH");
  ::setenv("PATH", pathBefore.c_str(), 1);
  // The environment is restored above before any assertion, so a failing ASSERT cannot leave it
  // changed for later tests.
  ASSERT_FALSE(env.err) << env.err.Message();
  EXPECT_EQ(r.status, 0) << r.errorOutput;
  EXPECT_EQ(r.output, "PATH=/usr/sbin:/usr/bin:/sbin:/bin\nLC_ALL=C.UTF-8\n");
}

}  // namespace
}  // namespace velvo::firewall
