/*
 * Checks the settings file codec and the load-time fix-ups. EncodeSettingsFile must reproduce
 * golden JSON files exactly, readSettingsText must read them back into an equal Settings value,
 * and applyDefaults must correct the version, interval, window and firewall flag. readSettingsText
 * reports failure with a truthy error and then leaves its target untouched. On success it
 * overwrites only the keys present, matching key names exactly or else ignoring case.
 */
#include <gtest/gtest.h>

#include "backend/settings/settings.h"
#include "support/testSupport.h"

namespace velvo::settings {
namespace {

using velvo::testing::Golden;

// Builds a Settings value with every field off its default, including a negative window X, two
// cameras and three interfaces, so the full golden file and its round trip cover each field.
Settings fullSettings() {
  Settings s;
  s.Version = "1.1.0";
  s.Window = {.Height = 700, .Width = 1024, .X = -10, .Y = 20};
  s.View = "table";
  s.Language = "de";
  s.ShowFirewallHint = false;
  s.DebugLogEnabled = true;
  s.FirewallFlag = "FW_NOT_SET";
  s.SearchInterval = 7;
  // Model, Name and Location hold <, >, & and a double quote, so the encoder's escaping is part of
  // the byte-for-byte comparison.
  CameraModel cam{.ID = "UID-0001",
                  .SerialNumber = "SN0001",
                  .FirmwareVersion = "2.4.1",
                  .IP = "192.168.0.20",
                  .Netmask = "255.255.255.0",
                  .Model = "V-100 <Outdoor>",
                  .DeviceType = "Camera",
                  .Name = "Gate & Yard",
                  .Location = "Hall \"B\"",
                  .Timestamp = 1765700838123,
                  .Favorite = true,
                  .CustomCamera = false,
                  .ConnectionState = "RUNTIME",
                  .CameraStates = "",
                  .InterfaceIP = "192.168.0.116"};
  // The second camera is all defaults, so empty strings, zero and false fields must be written and
  // read back too.
  s.Cameras = {cam, CameraModel{}};
  // The three interfaces cover an empty port range, an absent one (std::nullopt) and a filled one,
  // which the reader has to keep apart.
  s.Interfaces["9.1.1.1"] = {"9.1.1.1", 15055, true, std::vector<int64_t>{}, "255.255.0.0"};
  s.Interfaces["192.168.0.116"] = {"192.168.0.116", 0, true, std::nullopt, ""};
  s.Interfaces["10.0.0.2"] = {"10.0.0.2", 15056, false, std::vector<int64_t>{15055, 15155}, "255.0.0.0"};
  return s;
}

TEST(SettingsFile, DefaultsAreWrittenByteForByte) {
  EXPECT_EQ(EncodeSettingsFile(DefaultSettings()), Golden("default_settings.json"));
}

TEST(SettingsFile, FullStoreIsWrittenByteForByteAndReadsBack) {
  const Settings s = fullSettings();
  EXPECT_EQ(EncodeSettingsFile(s), Golden("full_settings.json"));
  Settings back;
  // readSettingsText returns a falsy error on success, hence ASSERT_FALSE; back starts empty, so
  // equality shows every field came from the file.
  ASSERT_FALSE(readSettingsText(Golden("full_settings.json"), back));
  EXPECT_EQ(back, s);
}

// Files without ranges stay as they were (the golden files above); ranges
// come last, and only when there are some.
TEST(SettingsFile, ScanRangesAreWrittenLastAndReadBack) {
  Settings s = fullSettings();
  s.ScanRanges = {{"Site <A>", "10.20.0.0/24"}, {"", "10.30.0.5-10.30.0.9"}};
  const std::string text = EncodeSettingsFile(s);
  const std::string withoutRanges = Golden("full_settings.json");
  // All but the last two characters of the file without ranges must match, so the ranges section
  // is inserted where that file closes its object and nothing earlier moves.
  ASSERT_EQ(text.substr(0, withoutRanges.size() - 2), withoutRanges.substr(0, withoutRanges.size() - 2));
  EXPECT_EQ(text.substr(withoutRanges.size() - 2), R"(,
  "ScanRanges": [
    {
      "Name": "Site \u003cA\u003e",
      "Range": "10.20.0.0/24"
    },
    {
      "Name": "",
      "Range": "10.30.0.5-10.30.0.9"
    }
  ]
})");
  Settings back;
  ASSERT_FALSE(readSettingsText(text, back));
  EXPECT_EQ(back, s);

  Settings kept = s;
  // A ScanRanges that is not a list, or a Range that is not a string, fails the whole read and
  // leaves kept exactly as it was.
  EXPECT_TRUE(readSettingsText(R"({"ScanRanges":{"Name":"x"}})", kept));
  EXPECT_TRUE(readSettingsText(R"({"ScanRanges":[{"Range":5}]})", kept));
  EXPECT_EQ(kept, s);
  // The key matches ignoring case, and null empties the range list, unlike a text field, where
  // null keeps the old value.
  ASSERT_FALSE(readSettingsText(R"({"scanranges":null})", kept));
  EXPECT_TRUE(kept.ScanRanges.empty());
}

// Mixed-case keys, a partial Window and an unknown key with nested values all read; the unknown
// key is skipped and absent window fields keep their prior zero.
TEST(SettingsFile, KeysMatchExactlyElseIgnoringCase) {
  Settings s;
  ASSERT_FALSE(readSettingsText(
      R"({"version":"1.0.0","WINDOW":{"height":3,"Width":4},"cameras":[{"serialnumber":"A","ip":"1.2.3.4"}],
          "interfaces":{"1.1.1.1":{"portrange":[1,2],"port":9}},"searchInterval":9,"Unknown":[1,{}]})",
      s));
  EXPECT_EQ(s.Version, "1.0.0");
  EXPECT_EQ(s.Window, (WindowSettings{.Height = 3, .Width = 4, .X = 0, .Y = 0}));
  ASSERT_EQ(s.Cameras.size(), 1u);
  EXPECT_EQ(s.Cameras[0].SerialNumber, "A");
  EXPECT_EQ(s.Cameras[0].IP, "1.2.3.4");
  EXPECT_EQ(s.Interfaces.at("1.1.1.1").PortRange, (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(s.Interfaces.at("1.1.1.1").Port, 9);
  EXPECT_EQ(s.SearchInterval, 9);

  // Later keys win, the exact key as much as a case-insensitive one.
  Settings t;
  ASSERT_FALSE(readSettingsText(R"({"View":"card","view":"table"})", t));
  EXPECT_EQ(t.View, "table");
}

TEST(SettingsFile, AbsentKeysKeepWhatWasThere) {
  Settings s = DefaultSettings();
  s.Cameras.push_back(CameraModel{.SerialNumber = "X"});
  ASSERT_FALSE(readSettingsText(R"({"Language":"de","View":null})", s));
  EXPECT_EQ(s.Language, "de");
  EXPECT_EQ(s.View, "card");  // null leaves a text as it was
  // Absent keys leave the pushed camera and the default interval of 5 alone.
  EXPECT_EQ(s.Cameras.size(), 1u);
  EXPECT_EQ(s.SearchInterval, 5);

  Settings fromNull = DefaultSettings();
  // A document that is just null is accepted and changes nothing.
  ASSERT_FALSE(readSettingsText("null", fromNull));
  EXPECT_EQ(fromNull, DefaultSettings());
}

TEST(SettingsFile, WrongTypesAndNonObjectsAreInvalidAndChangeNothing) {
  // Each text fails: no object at the root, unfinished or trailing input, a number that is not a
  // plain integer in int64 range (a text, a fraction, an exponent, 2^63), or a wrong type
  // anywhere, even after a valid key such as Version.
  const char* invalid[] = {
      "",
      "   ",
      "[]",
      "\"text\"",
      "42",
      "{",
      "{} {}",
      R"({"SearchInterval":"5"})",
      R"({"SearchInterval":5.5})",
      R"({"SearchInterval":1e2})",
      R"({"SearchInterval":9223372036854775808})",
      R"({"ShowFirewallHint":"true"})",
      R"({"Window":[]})",
      R"({"Window":{"X":"1"}})",
      R"({"Cameras":{}})",
      R"({"Cameras":[1]})",
      R"({"Cameras":[{"Favorite":1}]})",
      R"({"Cameras":[{"Timestamp":"now"}]})",
      R"({"Interfaces":[]})",
      R"({"Interfaces":{"a":{"PortRange":"15055"}}})",
      R"({"Version":"ok","Language":7})",
  };
  for (const char* text : invalid) {
    Settings s = DefaultSettings();
    // A failed read must not apply the keys it had already parsed, so s stays equal to fresh
    // defaults.
    EXPECT_TRUE(readSettingsText(text, s)) << text;
    EXPECT_EQ(s, DefaultSettings()) << text;
  }
}

TEST(SettingsFile, RangeWithAHoleIsNoRangeAndTheRestStays) {
  Settings s = DefaultSettings();
  // A null inside PortRange makes that interface's range absent without failing the read, so
  // Language and Port from the same text still apply.
  ASSERT_FALSE(readSettingsText(
      R"({"Language":"de","Interfaces":{"a":{"Port":15060,"PortRange":[null,15155]},"b":{"PortRange":[1,null]}}})",
      s));
  EXPECT_EQ(s.Language, "de");
  EXPECT_EQ(s.Interfaces.at("a").Port, 15060);
  EXPECT_FALSE(s.Interfaces.at("a").PortRange.has_value());
  EXPECT_FALSE(s.Interfaces.at("b").PortRange.has_value());
}

TEST(SettingsFile, NegativeAndLargeIntegersFit) {
  Settings s;
  // SearchInterval and window coordinates are signed 64-bit, and the largest int64 value is read
  // without loss.
  ASSERT_FALSE(readSettingsText(R"({"SearchInterval":-3,"Window":{"X":9223372036854775807}})", s));
  EXPECT_EQ(s.SearchInterval, -3);
  EXPECT_EQ(s.Window.X, 9223372036854775807);
}

TEST(SettingsFile, EscapedTextsReadBackUnchanged) {
  Settings s = DefaultSettings();
  s.Cameras.push_back(CameraModel{.Name = "R&D <lab>"});
  const std::string text = EncodeSettingsFile(s);
  EXPECT_NE(text.find(R"("R\u0026D \u003clab\u003e")"), std::string::npos);
  Settings back;
  ASSERT_FALSE(readSettingsText(text, back));
  EXPECT_EQ(back.Cameras.at(0).Name, "R&D <lab>");
}

TEST(ApplyDefaults, FixesVersionIntervalAndWindow) {
  struct Case {
    WindowSettings in;
    int64_t interval;
    WindowSettings window;
    int64_t wantInterval;
  };
  const WindowSettings def{.Height = 900, .Width = 1800, .X = 50, .Y = 50};
  // The window becomes def only when both Height and Width are zero, and the interval becomes 5
  // only when it is zero, while 3 and -1 are kept.
  const Case cases[] = {
      {{0, 0, 7, 7}, 0, def, 5},
      {{0, 700, 7, 7}, 3, {0, 700, 7, 7}, 3},
      {{600, 0, 0, 0}, -1, {600, 0, 0, 0}, -1},
      {{600, 800, 1, 2}, 5, {600, 800, 1, 2}, 5},
  };
  for (const auto& c : cases) {
    Settings s;
    s.Version = "1.0.0";
    s.Window = c.in;
    s.SearchInterval = c.interval;
    // Each case starts at version 1.0.0 and must come out as 1.1.0, whatever else changes.
    applyDefaults(s, "FW_CORRECT");
    EXPECT_EQ(s.Version, "1.1.0");
    EXPECT_EQ(s.Window, c.window);
    EXPECT_EQ(s.SearchInterval, c.wantInterval);
  }
}

TEST(ApplyDefaults, FirewallFlagFollowsTheRuleCheck) {
  struct Case {
    const char* stored;
    const char* state;
    const char* want;
  };
  // In these cases a check result of FW_CORRECT wins over any stored flag, FW_NOT_SET leaves a
  // stored FW_NOT_SET alone, and kFirewallNotChecked keeps whatever was stored; every other
  // pairing, empty strings included, becomes FW_NOT_DECIDED.
  const Case cases[] = {
      {"FW_NOT_SET", "FW_NOT_SET", "FW_NOT_SET"},
      {"FW_NOT_SET", "FW_ERROR", "FW_NOT_DECIDED"},
      {"FW_NOT_SET", "FW_NOT_SUPPORTED", "FW_NOT_DECIDED"},
      {"FW_NOT_DECIDED", "FW_NOT_SET", "FW_NOT_DECIDED"},
      {"FW_CORRECT", "FW_NOT_SET", "FW_NOT_DECIDED"},
      {"FW_CORRECT", "FW_ERROR", "FW_NOT_DECIDED"},
      {"FW_ERROR", "FW_ERROR", "FW_NOT_DECIDED"},
      {"anything", "FW_CORRECT", "FW_CORRECT"},
      {"FW_NOT_SET", "FW_CORRECT", "FW_CORRECT"},
      {"", "", "FW_NOT_DECIDED"},
      {"FW_NOT_SET", kFirewallNotChecked, "FW_NOT_SET"},
      {"FW_CORRECT", kFirewallNotChecked, "FW_CORRECT"},
  };
  for (const auto& c : cases) {
    Settings s;
    s.FirewallFlag = c.stored;
    applyDefaults(s, c.state);
    EXPECT_EQ(s.FirewallFlag, c.want) << c.stored << " / " << c.state;
  }
}

}  // namespace
}  // namespace velvo::settings
