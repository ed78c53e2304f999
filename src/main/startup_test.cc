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
  const Case cases[] = {
      {{}, false, false, std::nullopt, ""},
      {{"--add-firewall-rules"}, true, false, std::nullopt, ""},
      {{"-delete-firewall-rules"}, false, true, std::nullopt, ""},
      {{"-add-firewall-rules=false", "--delete-firewall-rules=true"}, false, true, std::nullopt, ""},
      {{"--add-firewall-rules", "--delete-firewall-rules"}, true, true, std::nullopt, ""},
      {{"file.txt", "--add-firewall-rules"}, false, false, std::nullopt, ""},
      {{"--", "--add-firewall-rules"}, false, false, std::nullopt, ""},
      {{"--bogus"}, false, false, 2, "flag provided but not defined: -bogus"},
      {{"-add-firewall-rules=maybe"}, false, false, 2, "invalid boolean value \"maybe\" for -add-firewall-rules"},
      {{"---x"}, false, false, 2, "bad flag syntax: ---x"},
      {{"-h"}, false, false, 0, "Usage of prog:"},
      {{"--help"}, false, false, 0, "-delete-firewall-rules"},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseCommandLine(c.args, "prog", false);
    EXPECT_EQ(parsed.options.addFirewallRules, c.add);
    EXPECT_EQ(parsed.options.deleteFirewallRules, c.del);
    EXPECT_EQ(parsed.exitStatus, c.exit);
    EXPECT_NE(parsed.message.find(c.mentions), std::string::npos) << parsed.message;
    if (c.exit == 2) {
      EXPECT_NE(parsed.message.find("Add firewall rule for the current binary"), std::string::npos);
    }
  }
  EXPECT_EQ(ParseCommandLine({"--listen", "127.0.0.1:8080"}, "p", true).options.listen, "127.0.0.1:8080");
  EXPECT_EQ(ParseCommandLine({"--listen=0.0.0.0:1"}, "p", true).options.listen, "0.0.0.0:1");
  EXPECT_EQ(ParseCommandLine({"--listen"}, "p", true).exitStatus, 2);
  EXPECT_EQ(ParseCommandLine({"--listen", "x"}, "p", false).exitStatus, 2);
}

}  // namespace
}  // namespace velvo::app
