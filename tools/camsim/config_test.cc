/*
 * Google Test cases for the simulator's configuration. They cover command-line parsing in both
 * value forms, the flag-over-file-over-default order, listed cameras followed by generated ones,
 * error messages that name where the problem is, address planning, serial patterns and the fault
 * names. Parse and Build record a failure but still return a value, so each test continues and
 * reports later mismatches too.
 */
#include "config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace velvo::camsim {
namespace {

// EXPECT rather than ASSERT: on an error the test goes on with a default CommandLine.
CommandLine Parse(const std::vector<std::string>& args) {
  auto out = ParseCommandLine(args);
  EXPECT_FALSE(out.err) << out.err.Message();
  return out.value;
}

// Defaults to an empty object, which is what BuildConfig expects when there is no file.
Config Build(const std::vector<std::string>& args, const Json& file = Json::object()) {
  auto out = BuildConfig(Parse(args), file);
  EXPECT_FALSE(out.err) << out.err.Message();
  return out.value;
}

// Collects one string member of every camera, in camera order, so whole lists can be compared at
// once.
std::vector<std::string> Field(const Config& config, std::string CameraSpec::*field) {
  std::vector<std::string> out;
  for (const auto& camera : config.cameras) out.push_back(camera.*field);
  return out;
}

using Strings = std::vector<std::string>;

TEST(CommandLine, TakesValuesInBothFormsAndFlagsAlone) {
  // "--password=a=b" checks the split at the first '='. "--udp-port=0" checks that 0 lies inside
  // the accepted port range.
  const CommandLine cl =
      Parse({"--count", "5", "--first-ip=10.2.0.1", "--no-http", "--seed", "42", "--password=a=b", "--udp-port=0"});
  EXPECT_EQ(cl.count, 5);
  EXPECT_EQ(cl.firstIp, "10.2.0.1");
  EXPECT_TRUE(cl.noHttp);
  EXPECT_EQ(cl.seed, 42u);
  EXPECT_EQ(cl.password, "a=b");
  EXPECT_EQ(cl.udpPort, 0);
  EXPECT_FALSE(cl.help);
  EXPECT_TRUE(Parse({"--help"}).help);
}

TEST(CommandLine, RefusesWhatItDoesNotUnderstand) {
  // In turn: an unknown name, a missing value, below the minimum, trailing text, above 65535,
  // three octets, a trailing space, a value for a flag, a missing "--", a short option, an empty
  // name, a negative seed and an empty number.
  const Strings cases[] = {
      {"--bogus"},           {"--count"},           {"--count", "-1"},        {"--count", "7x"},
      {"--udp-port=70000"},  {"--first-ip", "10.0.0"}, {"--netmask", "255.255.255.0 "}, {"--no-http=1"},
      {"stray"},             {"-c", "1"},           {"--"},                   {"--seed", "-3"},
      {"--lockout-seconds", ""},
  };
  for (const auto& args : cases) {
    EXPECT_TRUE(ParseCommandLine(args).err) << ::testing::PrintToString(args);
  }
}

TEST(Config, WithoutAFileOneCameraOfTheDefaultPlan) {
  // With no file, count falls back to 1 and every setting to its default.
  const Config c = Build({});
  ASSERT_EQ(c.cameras.size(), 1u);
  const CameraSpec& cam = c.cameras[0];
  EXPECT_EQ(cam.ip, "10.1.0.10");
  EXPECT_EQ(cam.netmask, "255.255.255.0");
  EXPECT_EQ(cam.serial, "SIM000001");
  EXPECT_EQ(cam.uniqueId, "UID-SIM-000001");
  EXPECT_EQ(cam.name, "Camera 1");
  EXPECT_EQ(cam.type, "Camera");
  EXPECT_EQ(cam.location, "Lab");
  EXPECT_EQ(cam.password, "admin");
  EXPECT_EQ(cam.version, "2.0");
  EXPECT_EQ(cam.fault, Fault{});
  EXPECT_EQ(c.lockoutAttempts, 3);
  EXPECT_EQ(c.lockoutSeconds, 300);
  EXPECT_EQ(c.udpPort, 5056);
  EXPECT_EQ(c.httpPort, 80);
  EXPECT_TRUE(c.http);
  EXPECT_EQ(c.bindUdp, "0.0.0.0");
}

TEST(Config, GeneratedModelsCycleThroughProductLinesAndServiceMode) {
  const Strings models = Field(Build({"--count", "12"}), &CameraSpec::model);
  // The length of the model list is not written into the test. The number of distinct models among
  // 12 cameras gives the cycle length, which must stay below 12 for the repetition check to mean
  // anything.
  const size_t period = std::set<std::string>(models.begin(), models.end()).size();
  ASSERT_GE(period, 3u);
  ASSERT_LT(period, models.size());
  for (size_t i = 0; i + period < models.size(); ++i) EXPECT_EQ(models[i], models[i + period]) << i;
  EXPECT_EQ(std::count_if(models.begin(), models.begin() + period,
                          [](const std::string& m) { return m.find("(Service)") != std::string::npos; }),
            1);
  // A single --model replaces the whole cycle.
  EXPECT_EQ(Field(Build({"--count", "3", "--model", "VZ-900"}), &CameraSpec::model), Strings(3, "VZ-900"));
}

TEST(Config, FlagsOverrideTheFileWhichOverridesTheDefaults) {
  const Json file = Json::parse(R"({
    "password": "file-pw", "version": "1.5", "lockoutAttempts": 5, "lockoutSeconds": 60,
    "udpPort": 6000, "httpPort": 8080, "serialPattern": "CAM-%04d", "uniqueIdPattern": "U%d",
    "generate": {"count": 2, "firstIp": "10.2.0.1", "netmask": "255.255.0.0", "models": ["M1"]}})");

  // The first build takes everything from the file. The second shows each flag beating its file
  // key.
  const Config fromFile = Build({}, file);
  EXPECT_EQ(Field(fromFile, &CameraSpec::serial), (Strings{"CAM-0001", "CAM-0002"}));
  EXPECT_EQ(Field(fromFile, &CameraSpec::uniqueId), (Strings{"U1", "U2"}));
  EXPECT_EQ(Field(fromFile, &CameraSpec::ip), (Strings{"10.2.0.1", "10.2.0.2"}));
  EXPECT_EQ(Field(fromFile, &CameraSpec::netmask), Strings(2, "255.255.0.0"));
  EXPECT_EQ(Field(fromFile, &CameraSpec::model), Strings(2, "M1"));
  EXPECT_EQ(Field(fromFile, &CameraSpec::password), Strings(2, "file-pw"));
  EXPECT_EQ(Field(fromFile, &CameraSpec::version), Strings(2, "1.5"));
  EXPECT_EQ(fromFile.lockoutAttempts, 5);
  EXPECT_EQ(fromFile.lockoutSeconds, 60);
  EXPECT_EQ(fromFile.udpPort, 6000);
  EXPECT_EQ(fromFile.httpPort, 8080);

  const Config flags = Build({"--count", "3", "--password", "flag-pw", "--version", "2.0", "--lockout-attempts", "0",
                              "--lockout-seconds=9", "--udp-port", "7000", "--http-port", "0", "--first-ip",
                              "10.3.0.254", "--netmask", "255.0.0.0"},
                             file);
  // There is no flag for serialPattern, so the file's "CAM-%04d" still applies.
  EXPECT_EQ(Field(flags, &CameraSpec::serial), (Strings{"CAM-0001", "CAM-0002", "CAM-0003"}));
  EXPECT_EQ(Field(flags, &CameraSpec::ip), (Strings{"10.3.0.254", "10.3.1.1", "10.3.1.2"}));
  EXPECT_EQ(Field(flags, &CameraSpec::netmask), Strings(3, "255.0.0.0"));
  EXPECT_EQ(Field(flags, &CameraSpec::password), Strings(3, "flag-pw"));
  EXPECT_EQ(Field(flags, &CameraSpec::version), Strings(3, "2.0"));
  EXPECT_EQ(flags.lockoutAttempts, 0);
  EXPECT_EQ(flags.lockoutSeconds, 9);
  EXPECT_EQ(flags.udpPort, 7000);
  EXPECT_EQ(flags.httpPort, 0);
}

TEST(Config, ListedCamerasKeepTheirOwnValuesAndGeneratedOnesFollow) {
  const Json file = Json::parse(R"({
    "password": "global",
    "cameras": [
      {"ip": "10.1.0.10", "serial": "X1", "password": "own", "fault": "delay:250", "model": "Mine", "firmware": "9.9"},
      {"ip": "10.1.0.11"}],
    "generate": {"count": 2}})");
  const Config c = Build({"--password", "flag"}, file);
  ASSERT_EQ(c.cameras.size(), 4u);
  EXPECT_EQ(c.cameras[0].serial, "X1");
  // No uniqueId was given, so the default pattern fills it with the camera's number, 1.
  EXPECT_EQ(c.cameras[0].uniqueId, "UID-SIM-000001");
  EXPECT_EQ(c.cameras[0].password, "own") << "a camera's own password beats the global one";
  EXPECT_EQ(c.cameras[0].fault, (Fault{.kind = FaultKind::kDelay, .delayMs = 250}));
  EXPECT_EQ(c.cameras[0].model, "Mine");
  EXPECT_EQ(c.cameras[0].firmware, "9.9");
  // The second camera has no password of its own, so the flag beats the file's global "global".
  EXPECT_EQ(c.cameras[1].password, "flag");
  // Numbering runs on through the generated cameras, whose addresses pass
  // over the listed ones.
  EXPECT_EQ(Field(c, &CameraSpec::serial), (Strings{"X1", "SIM000002", "SIM000003", "SIM000004"}));
  EXPECT_EQ(Field(c, &CameraSpec::ip), (Strings{"10.1.0.10", "10.1.0.11", "10.1.0.12", "10.1.0.13"}));
  EXPECT_EQ(c.cameras[3].name, "Camera 4");
  // A file that lists cameras generates none unless asked.
  EXPECT_EQ(Build({}, Json::parse(R"({"cameras": [{"ip": "10.0.0.1"}]})")).cameras.size(), 1u);
  // A "cameras" key, even an empty one, lowers the default count to 0.
  EXPECT_TRUE(Build({}, Json::parse(R"({"cameras": []})")).cameras.empty());
}

TEST(Config, RefusesBadFilesNamingWhere) {
  const std::pair<const char*, const char*> cases[] = {
      {"[]", "one JSON object"},
      {R"({"pasword": "x"})", "unknown key \"pasword\""},
      {R"({"lockoutAttempts": "3"})", "config.lockoutAttempts"},
      {R"({"lockoutSeconds": -1})", "config.lockoutSeconds"},
      {R"({"udpPort": 70000})", "config.udpPort"},
      {R"({"httpPort": 80.5})", "config.httpPort"},
      {R"({"cameras": {"ip": "10.0.0.1"}})", "config.cameras"},
      {R"({"cameras": [{"serial": "A"}]})", "cameras[0].ip: required"},
      {R"({"cameras": [{"ip": "10.0.0.1"}, {"ip": "10.0.0.300"}]})", "cameras[1].ip"},
      {R"({"cameras": [{"ip": "10.0.0.1", "fault": "slow"}]})", "unknown fault \"slow\""},
      {R"({"cameras": [{"ip": "10.0.0.1", "name": 7}]})", "cameras[0].name: expected a string"},
      {R"({"cameras": [{"ip": "10.0.0.1", "colour": "red"}]})", "unknown key \"colour\""},
      {R"({"serialPattern": "SIM%s"})", "serialPattern"},
      {R"({"uniqueIdPattern": "UID"})", "uniqueIdPattern"},
      {R"({"generate": {"models": []}})", "generate.models"},
      {R"({"generate": {"models": ["A", 2]}})", "generate.models"},
      {R"({"generate": {"count": 2, "firstIp": "255.255.255.254"}})", "not enough addresses"},
  };
  for (const auto& [text, fragment] : cases) {
    const auto out = BuildConfig({}, Json::parse(text));
    ASSERT_TRUE(out.err) << text;
    EXPECT_NE(out.err.Message().find(fragment), std::string::npos) << text << " gave: " << out.err.Message();
  }
}

TEST(AddressPlan, PassesOverNetworkBroadcastAndTakenAddresses) {
  const std::tuple<const char*, int, std::set<std::string>, Strings> cases[] = {
      {"10.0.0.253", 4, {}, {"10.0.0.253", "10.0.0.254", "10.0.1.1", "10.0.1.2"}},
      {"10.0.0.0", 1, {}, {"10.0.0.1"}},
      {"10.0.0.255", 1, {}, {"10.0.1.1"}},
      {"10.0.0.1", 2, {"10.0.0.2"}, {"10.0.0.1", "10.0.0.3"}},
      {"10.0.0.1", 0, {}, {}},
  };
  for (const auto& [first, count, taken, expected] : cases) {
    const auto out = PlanAddresses(first, count, taken);
    ASSERT_FALSE(out.err) << first;
    EXPECT_EQ(out.value, expected) << first;
  }
  EXPECT_TRUE(PlanAddresses("255.255.255.254", 2).err);
  // A start that is not four dotted parts is an error, even for a single camera.
  EXPECT_TRUE(PlanAddresses("10.0.0", 1).err);
}

TEST(Patterns, FillInTheCameraNumber) {
  const std::tuple<const char*, int, const char*> good[] = {
      {"SIM%06d", 7, "SIM000007"}, {"U%d", 12, "U12"}, {"%4d-x", 3, "   3-x"}, {"100%%-%d", 1, "100%-1"},
      {"S%02d", 123, "S123"},
  };
  for (const auto& [pattern, index, expected] : good) {
    const auto out = FormatPattern(pattern, index);
    ASSERT_FALSE(out.err) << pattern;
    EXPECT_EQ(out.value, expected) << pattern;
  }
  // Refused in turn: no conversion, two, a wrong letter twice, a flag other than 0, a bare '%', a
  // pattern ending before 'd', a width over 20, and an escaped percent that leaves no conversion.
  for (const char* bad : {"SIM", "%d%d", "%s", "%x", "%-5d", "%", "SIM%0", "%99d", "%%d"}) {
    EXPECT_TRUE(FormatPattern(bad, 1).err) << bad;
  }
}

TEST(Faults, ParseAndNameRoundTrip) {
  for (const char* name :
       {"none", "silent", "delay:0", "delay:1500", "malformed", "oversized", "wrongType", "noAddress"}) {
    const auto fault = ParseFault(name);
    ASSERT_TRUE(fault) << name;
    EXPECT_EQ(FaultName(*fault), name);
  }
  // Covers the empty string, a missing or empty delay, a negative delay, a unit suffix, one past
  // the 600000 ms limit, and wrong letter case.
  for (const char* bad : {"", "delay", "delay:", "delay:-1", "delay:1s", "delay:600001", "Silent", "wrongtype"}) {
    EXPECT_FALSE(ParseFault(bad)) << bad;
  }
}

}  // namespace
}  // namespace velvo::camsim
