/*
 * Checks that CameraTexts writes, character for character, what the general JSON writer writes for
 * the same record. Two style and depth pairs are tried, and in each a record's text is compared
 * both when it is first built and when a kept entry is reused.
 */
#include "backend/settings/cameraText.h"

#include <gtest/gtest.h>

#include <limits>

namespace velvo::settings {
namespace {

// The reference text: the record converted to a Json value and written by jsontext::AppendValue
// with the same style and depth.
std::string treeText(const CameraModel& camera, jsontext::Style style, int depth) {
  std::string out;
  jsontext::AppendValue(out, Json(camera), style, depth);
  return out;
}

// The kept texts are the writer's text for the record, whatever the record
// holds, in both styles, and they follow every change of a field.
TEST(CameraTexts, AreTheWritersTextBeforeAndAfterAnyChange) {
  // Model, Name and Location hold angle brackets, an ampersand, quotes, control characters,
  // non-ASCII bytes and a backslash, so the kept text must match the writer's escaping with
  // escapeHtml on.
  const CameraModel base{.ID = "UID-1",
                         .SerialNumber = "S1",
                         .FirmwareVersion = "2.4",
                         .IP = "10.0.0.5",
                         .Netmask = "255.255.255.0",
                         .Model = "V <100>",
                         .DeviceType = "Camera",
                         .Name = "Gate & \"Yard\"",
                         .Location = "Hall\n\t\x01 \xE2\x80\xA8 \xFF end \\",
                         .Timestamp = 1765700838123,
                         .Favorite = true,
                         .CustomCamera = false,
                         .ConnectionState = "RUNTIME",
                         .CameraStates = "",
                         .InterfaceIP = "10.0.0.1"};
  // One change per field, the time stamp's extremes, and texts that look like
  // the time stamp's key.
  std::vector<CameraModel> variants{base};
  const auto vary = [&](auto change) {
    CameraModel c = base;
    change(c);
    variants.push_back(c);
  };
  vary([](CameraModel& c) { c.ID = "UID-2"; });
  vary([](CameraModel& c) { c.SerialNumber = ""; });
  vary([](CameraModel& c) { c.FirmwareVersion = "2.5"; });
  vary([](CameraModel& c) { c.IP = ""; });
  vary([](CameraModel& c) { c.Netmask = "255.0.0.0"; });
  vary([](CameraModel& c) { c.Model = "M"; });
  vary([](CameraModel& c) { c.DeviceType = "Encoder"; });
  vary([](CameraModel& c) { c.Name = "\"Timestamp\": 0"; });
  vary([](CameraModel& c) { c.Location = "\"Timestamp\":7,"; });
  vary([](CameraModel& c) { c.Timestamp = 0; });
  // The two extremes of int64_t check that the digit buffer holds the longest value, sign
  // included.
  vary([](CameraModel& c) { c.Timestamp = std::numeric_limits<int64_t>::min(); });
  vary([](CameraModel& c) { c.Timestamp = std::numeric_limits<int64_t>::max(); });
  vary([](CameraModel& c) { c.Favorite = false; });
  vary([](CameraModel& c) { c.CustomCamera = true; });
  vary([](CameraModel& c) { c.ConnectionState = "WRONG_SUBNET"; });
  vary([](CameraModel& c) { c.CameraStates = "x"; });
  vary([](CameraModel& c) { c.InterfaceIP = "10.0.0.2"; });

  // Compact at depth 1, as in a list at the top, and indented by 2 at depth 2, as in the settings
  // file's list.
  const std::pair<jsontext::Style, int> styles[] = {{{.indent = 0, .escapeHtml = true}, 1},
                                                    {{.indent = 2, .escapeHtml = true}, 2}};
  for (const auto& [style, depth] : styles) {
    CameraTexts texts(style, depth);
    for (int round = 0; round < 2; ++round) {  // the second round from kept texts
      for (const CameraModel& c : variants) {
        std::string out;
        texts.Append(out, c);
        EXPECT_EQ(out, treeText(c, style, depth)) << "indent " << style.indent << ", round " << round;
      }
      // Every variant was appended in this round, so the sweep keeps them all and the second round
      // must reuse kept entries. The three time-stamp variants share the base record's entry and
      // differ only in their digits.
      texts.Sweep();
    }
  }
}

}  // namespace
}  // namespace velvo::settings
