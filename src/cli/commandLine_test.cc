/*
 * Checks ParseCommand against a table of command lines, each with its expected exit status and a
 * phrase its help or error must contain. It then checks the values and defaults a parsed command
 * carries, and the status and exact message that IpChangeOutcome and AddOutcome give each result.
 * Every line goes through split, which builds the argument vector ParseCommand receives.
 */
#include "cli/commandLine.h"

#include <gtest/gtest.h>

#include "cli/cli.h"

namespace velvo::cli {
namespace {

// Splits at every single space with no quoting: "scan --seconds 2" gives {"scan", "--seconds",
// "2"}. An empty line gives no words because the loop never runs, and two spaces in a row would
// give an empty word.
std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < line.size()) {
    // When no space is left, find returns npos, so end - at runs past the line; substr cuts that
    // to what remains, and the break ends the loop.
    const size_t end = line.find(' ', at);
    words.push_back(line.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return words;
}

TEST(ParseCommand, StatusAndWhatIsWrong) {
  struct Case {
    std::string line;
    std::optional<int> status;  // none: the command runs
    std::string mentions;       // in the help or the error
  };
  // The cases cover both option spellings, missing and surplus positional arguments, out-of-range
  // and non-numeric numbers, and options foreign to a command, such as --seconds on list and
  // --password on set-ip.
  const Case cases[] = {
      {"", kUsage, "a command is missing"},
      {"--help", kSuccess, "Exit status: 0 success"},
      {"frobnicate", kUsage, "unknown command \"frobnicate\""},
      {"scan", std::nullopt, ""},
      {"scan --help", kSuccess, "--seconds N"},
      {"scan --seconds 2 --interface 10.0.0.1 --interface=10.1.0.1 --format=csv", std::nullopt, ""},
      {"scan --seconds 0", kUsage, "from 1 to 3600"},
      {"scan --seconds 3601", kUsage, "from 1 to 3600"},
      {"scan --seconds 5s", kUsage, "not \"5s\""},
      {"scan --seconds", kUsage, "--seconds needs a value"},
      {"scan --format xml", kUsage, "table, json or csv"},
      {"scan --interface eth0", kUsage, "--interface takes an IPv4 address"},
      {"scan extra", kUsage, "unexpected argument \"extra\""},
      {"scan --dhcp", kUsage, "unknown option --dhcp"},
      {"list --format json", std::nullopt, ""},
      {"list --seconds 3", kUsage, "unknown option --seconds"},
      {"set-ip S1 --ip 10.0.0.9 --netmask 255.255.255.0", std::nullopt, ""},
      {"set-ip S1 --ip 10.0.0.9 --netmask 255.255.255.0 --gateway 10.0.0.1", std::nullopt, ""},
      {"set-ip S1 --dhcp", std::nullopt, ""},
      {"set-ip S1 --dhcp=yes", kUsage, "--dhcp takes no value"},
      {"set-ip S1 --ip 10.0.0.9", kUsage, "give --ip and --netmask, or --dhcp"},
      {"set-ip S1", kUsage, "give --ip and --netmask, or --dhcp"},
      {"set-ip --dhcp", kUsage, "an argument is missing"},
      {"set-ip S1 S2 --dhcp", kUsage, "unexpected argument \"S2\""},
      {"set-ip S1 --dhcp --ip 10.0.0.9", kUsage, "--dhcp stands without"},
      {"set-ip S1 --ip 10.0.0.300 --netmask 255.255.255.0", kUsage, "--ip takes an IPv4 address"},
      {"set-ip S1 --ip 10.0.0.9 --netmask 255.255.255.0 --gateway 10.0.1.1", kUsage, "new subnet"},
      {"set-ip S1 --password secret --dhcp", kUsage, "unknown option --password"},
      {"add 10.0.0.7", std::nullopt, ""},
      {"add 10.0.0.7 --anyway", std::nullopt, ""},
      {"add camera.local", kUsage, "ADDRESS takes an IPv4 address"},
      {"add", kUsage, "an argument is missing"},
      {"export list.json", std::nullopt, ""},
      {"export -", std::nullopt, ""},
      {"import", kUsage, "an argument is missing"},
      {"import a.json --help", kSuccess, "Replaces the camera list"},
  };
  for (const auto& c : cases) {
    const ParsedCommand parsed = ParseCommand(split(c.line));
    EXPECT_EQ(parsed.exitStatus, c.status) << c.line << "\n" << parsed.error;
    // Help is read from output and everything else from error. An empty exitStatus never equals
    // kSuccess, so for a command that runs, the phrase is looked for in error.
    const std::string& text = parsed.exitStatus == kSuccess ? parsed.output : parsed.error;
    EXPECT_NE(text.find(c.mentions), std::string::npos) << c.line << "\n" << text;
    // Every usage error must leave output empty and carry the usage banner in error, whatever else
    // it says.
    if (parsed.exitStatus == kUsage) {
      EXPECT_TRUE(parsed.output.empty()) << "usage errors go to standard error only: " << c.line;
      EXPECT_NE(parsed.error.find("Usage: velvo-device-manager-cli"), std::string::npos) << c.line;
    }
  }
}

// Without --seconds, scan gets 5 and set-ip gets 3. Repeated --interface options keep the order
// given, and the serial may come before options in either spelling, with an unset gateway left
// empty.
TEST(ParseCommand, ValuesAndDefaults) {
  const Command scan = ParseCommand(split("scan --interface 10.0.0.1 --interface=10.1.0.1 --format=csv")).command;
  EXPECT_EQ(scan.seconds, 5);
  EXPECT_EQ(scan.interfaces, (std::vector<std::string>{"10.0.0.1", "10.1.0.1"}));
  EXPECT_EQ(scan.format, Format::Csv);
  EXPECT_EQ(ParseCommand(split("list")).command.format, Format::Table);

  const Command setIp = ParseCommand(split("set-ip S-1 --netmask=255.0.0.0 --ip 10.2.3.4 --seconds 9")).command;
  EXPECT_EQ(setIp.serial, "S-1");
  EXPECT_EQ(setIp.ip, "10.2.3.4");
  EXPECT_EQ(setIp.netmask, "255.0.0.0");
  EXPECT_EQ(setIp.gateway, "");
  EXPECT_FALSE(setIp.dhcp);
  EXPECT_EQ(setIp.seconds, 9);
  EXPECT_EQ(ParseCommand(split("set-ip S --dhcp")).command.seconds, 3);

  const Command add = ParseCommand(split("add 10.0.0.7 --anyway")).command;
  EXPECT_EQ(add.address, "10.0.0.7");
  EXPECT_TRUE(add.anyway);
  EXPECT_EQ(ParseCommand(split("import ./list.json")).command.file, "./list.json");
}

// Each result must give both the status and the exact text. A wrong password and a block both give
// kPasswordRefused, and the block carries its seconds into the text (42 gives "disabled for 42
// s"). A camera already in the list counts as success, and a store write failure reads like a
// technical error.
TEST(Outcomes, WordsAndExitStatuses) {
  struct Case {
    Error result;
    int status;
    std::string message;
  };
  const Case ipChange[] = {
      {errors::UIP03Done, kSuccess, "The changes are being processed. The update may take up to one minute."},
      {errors::UIP02WrongPassword, kPasswordRefused, "Incorrect password"},
      {MakeUserIpChangeBlockError(42), kPasswordRefused,
       "Too many failed attempts. Password entry is disabled for 42 s."},
      {errors::UIP04Failure, kFailed, "IP address could not be changed. Try again."},
  };
  for (const auto& c : ipChange) {
    const Outcome o = IpChangeOutcome(c.result);
    EXPECT_EQ(o.status, c.status) << c.result.Message();
    EXPECT_EQ(o.message, c.message);
  }
  const Case add[] = {
      {errors::UAC03Added, kSuccess, "Camera added"},
      {errors::UAC01AlreadyFound, kSuccess, "This camera has already been added"},
      {errors::UAC02NotReachable, kNotFound,
       "The camera with the IP address 10.9.9.9 is not responding. Add it with --anyway to keep it in the list as "
       "\"Unreachable\"."},
      {errors::UAC04TechnicalError, kFailed,
       "The camera could not be added. Try again. Contact support if the issue persists."},
      {errors::ST04NotWritten, kFailed,
       "The camera could not be added. Try again. Contact support if the issue persists."},
  };
  for (const auto& c : add) {
    // The second argument is the address the user gave; of these texts, only the unreachable one
    // repeats it.
    const Outcome o = AddOutcome(c.result, "10.9.9.9");
    EXPECT_EQ(o.status, c.status) << c.result.Message();
    EXPECT_EQ(o.message, c.message);
  }
}

}  // namespace
}  // namespace velvo::cli
