/*
 * Tests ParseCommandLine on tables of argument lists, checking which firewall flag ends up set,
 * the exit status and a piece of the message text. The second test runs every refused list under
 * all four combinations of browser mode and pkexec, and then checks that under pkexec only a lone
 * firewall option gets through.
 */
#include "main/startup.h"

#include <gtest/gtest.h>

namespace velvo::app {
namespace {

TEST(CommandLineParsing, FollowsTheUsualFlagRules) {
  struct Case {
    std::vector<std::string> args;
    bool add, del;
    std::optional<int> exit;
    const char* mentions;
  };
  // Parsing stops at "file.txt" or after "--", so the "--bogus" behind them is never read and
  // those cases end with no status. An undefined option is reported with a single dash ("-bogus"),
  // and three dashes count as bad syntax.
  const Case cases[] = {
      {{}, false, false, std::nullopt, ""},
      {{"--add-firewall-rules"}, true, false, std::nullopt, ""},
      {{"-delete-firewall-rules"}, false, true, std::nullopt, ""},
      {{"file.txt", "--bogus"}, false, false, std::nullopt, ""},
      {{"--", "--bogus"}, false, false, std::nullopt, ""},
      {{"--bogus"}, false, false, 2, "flag provided but not defined: -bogus"},
      {{"---x"}, false, false, 2, "bad flag syntax: ---x"},
      {{"-h"}, false, false, 0, "Usage of prog:"},
      {{"--help"}, false, false, 0, "-delete-firewall-rules"},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseCommandLine(c.args, "prog", false, false);
    EXPECT_EQ(parsed.options.addFirewallRules, c.add);
    EXPECT_EQ(parsed.options.deleteFirewallRules, c.del);
    EXPECT_EQ(parsed.exitStatus, c.exit);
    // find("") returns 0 for any message, so the cases whose mentions is "" put no condition on
    // the text.
    EXPECT_NE(parsed.message.find(c.mentions), std::string::npos) << parsed.message;
    // Every status-2 outcome also prints the usage, which is recognised here by the description of
    // one of the firewall options.
    if (c.exit == 2) {
      EXPECT_NE(parsed.message.find("Add firewall rule for the current binary"), std::string::npos);
    }
  }
  // In browser mode --listen takes its value either from the next argument or after "=".
  EXPECT_EQ(ParseCommandLine({"--listen", "127.0.0.1:8080"}, "p", true, false).options.listen, "127.0.0.1:8080");
  EXPECT_EQ(ParseCommandLine({"--listen=0.0.0.0:1"}, "p", true, false).options.listen, "0.0.0.0:1");
  // A --listen with no value after it ends with status 2.
  EXPECT_EQ(ParseCommandLine({"--listen"}, "p", true, false).exitStatus, 2);
  // Outside browser mode --listen is not defined at all, so it is refused like any unknown option.
  EXPECT_EQ(ParseCommandLine({"--listen", "x"}, "p", false, false).exitStatus, 2);
}

// polkit's actions pin the program and its first argument only, so a
// firewall option with anything beside it, or in any other form, must not
// start anything; and as root under pkexec nothing but the option alone may.
TEST(CommandLineParsing, FirewallOptionsStandAloneAndPkexecStartsNothingElse) {
  // Each list has a firewall option with a value, repeated, paired with another option or
  // argument, or placed after a non-option or "--"; all of them must be refused with the same
  // message.
  const std::vector<std::string> refused[] = {
      {"--add-firewall-rules", "--add-firewall-rules=false"},
      {"--add-firewall-rules=false"},
      {"--add-firewall-rules=true"},
      {"-delete-firewall-rules=0"},
      {"--delete-firewall-rules=maybe"},
      {"--add-firewall-rules", "--add-firewall-rules"},
      {"--add-firewall-rules", "--delete-firewall-rules"},
      {"--delete-firewall-rules", "--listen", "0.0.0.0:80"},
      {"--listen=127.0.0.1:0", "--add-firewall-rules"},
      {"--add-firewall-rules", "-h"},
      {"--add-firewall-rules", "extra"},
      {"file.txt", "--add-firewall-rules"},
      {"--", "--delete-firewall-rules"},
  };
  for (const auto& args : refused) {
    SCOPED_TRACE(::testing::PrintToString(args));
    for (const bool browserMode : {false, true}) {
      for (const bool underPkexec : {false, true}) {
        const auto parsed = ParseCommandLine(args, "prog", browserMode, underPkexec);
        EXPECT_EQ(parsed.exitStatus, 2);
        // Neither flag may be left set on a refusal, so a caller that ignored the status still
        // could not act on a firewall option.
        EXPECT_FALSE(parsed.options.addFirewallRules || parsed.options.deleteFirewallRules);
        EXPECT_NE(parsed.message.find("a firewall option stands alone"), std::string::npos) << parsed.message;
      }
    }
  }

  // Under pkexec, an empty command line, help and an undefined option all end with status 2 and
  // the pkexec message. For "-h" that replaces the usual status 0.
  const std::vector<std::string> notUnderPkexec[] = {{}, {"--listen", "127.0.0.1:0"}, {"-h"}, {"--bogus"}};
  for (const auto& args : notUnderPkexec) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const auto parsed = ParseCommandLine(args, "prog", true, true);
    EXPECT_EQ(parsed.exitStatus, 2);
    EXPECT_NE(parsed.message.find("refusing to start as root under pkexec"), std::string::npos) << parsed.message;
  }
  // The lone firewall option is the one thing accepted under pkexec, in either mode.
  EXPECT_TRUE(ParseCommandLine({"--add-firewall-rules"}, "prog", true, true).options.addFirewallRules);
  EXPECT_TRUE(ParseCommandLine({"--delete-firewall-rules"}, "prog", false, true).options.deleteFirewallRules);
}

}  // namespace
}  // namespace velvo::app
