/*
 * Tests how the command line renders the camera list: the CSV layout and escaping, the state
 * words, the ISO time stamps and the table's alignment. The camera helper builds a record whose
 * time stamp lies a given age before the fixed clock kNow. nameField cuts the name column back out
 * of a one-row CSV, so each escaping case is checked on its own. Case tables run in loops and tag
 * each failure with its input. The summer-time test changes the process's TZ and restores it
 * afterwards, so it is built only where POSIX setenv and tzset exist.
 */
#include "cli/cameraList.h"

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

namespace velvo::cli {
namespace {

// A fixed "now" handed to every renderer, so that ages and staleness do not depend on the real
// clock.
constexpr int64_t kNow = 1'800'000'000'000;

// age is milliseconds before kNow, so age 1000 gives a time stamp of kNow - 1000; a negative age
// gives 0, the "no time stamp" case.
CameraModel camera(std::string name, std::string model = "TKL-2", std::string state = "RUNTIME",
                   int64_t age = 1000) {
  return CameraModel{.ID = "U1",
                     .SerialNumber = "S1",
                     .FirmwareVersion = "2.1",
                     .IP = "10.0.0.5",
                     .Netmask = "255.255.255.0",
                     .Model = std::move(model),
                     .Name = std::move(name),
                     .Location = "Hall",
                     .Timestamp = age < 0 ? 0 : kNow - age,
                     .ConnectionState = std::move(state),
                     .InterfaceIP = "10.0.0.1"};
}

// The name column of the CSV's one data row.
std::string nameField(const CameraModel& c) {
  const std::string csv = CamerasCsv({c}, kNow);
  // The first CR LF ends the header, which follows the byte-order mark, so the data row starts two
  // bytes past it.
  const size_t row = csv.find("\r\n") + 2;
  // The row ends at the next CR LF. The case names hold a lone CR or a lone LF but never the pair,
  // so this finds the real end of the row.
  const std::string line = csv.substr(row, csv.find("\r\n", row) - row);
  // The name is the first field; the model, which follows, is plain here.
  return line.substr(0, line.rfind(",TKL-2,", line.size()));
}

// Favorite set to true should read "yes", and a camera not added by address reads "no". Last seen
// depends on the machine's zone, so only the row up to its last comma is compared.
TEST(CamerasCsv, HeaderBomAndLineEnds) {
  CameraModel c = camera("Gate");
  c.Favorite = true;
  const std::string csv = CamerasCsv({c}, kNow);
  ASSERT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
  const std::string header =
      "Name,Model,Serial number,Firmware version,IP address,Netmask,State,Interface,Location,Favorite,Added "
      "manually,Last seen\r\n";
  EXPECT_EQ(csv.substr(3, header.size()), header);
  const std::string row = csv.substr(3 + header.size());
  EXPECT_EQ(row.substr(0, row.rfind(',') + 1), "Gate,TKL-2,S1,2.1,10.0.0.5,255.255.255.0,Reachable,10.0.0.1,Hall,yes,no,");
  EXPECT_TRUE(row.ends_with("\r\n"));
  EXPECT_EQ(CamerasCsv({}, kNow), "\xEF\xBB\xBF" + header) << "no cameras: the header alone";
}

TEST(CamerasCsv, QuotingFormulaPrefixAndText) {
  struct Case {
    std::string name;
    std::string field;
  };
  // Each case gives a name and the field it must become. "=HYPERLINK(\"x\")" gets the apostrophe,
  // and is then quoted because it holds quotes, with each inner quote doubled. "\rCR" is both
  // prefixed and quoted. A leading tab is prefixed but not quoted, because a tab is not one of the
  // characters that force quoting.
  const Case cases[] = {
      {"plain", "plain"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"+1", "'+1"},
      {"-1", "'-1"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tTab", "'\tTab"},
      {"\rCR", "\"'\rCR\""},
      {"a=b", "a=b"},  // only the first character counts
      {"", ""},
      {"Kamera Südtor ユーザー", "Kamera Südtor ユーザー"},
      {std::string("bad\xFF") + "byte", "bad\xEF\xBF\xBD" "byte"},
  };
  for (const auto& c : cases) EXPECT_EQ(nameField(camera(c.name)), c.field) << c.name;
}

TEST(CamerasCsv, StateInThePagesWords) {
  struct Case {
    std::string state;
    std::string model;
    int64_t age;  // ms since the last answer; -1 for no time stamp
    std::string word;
  };
  // 15000 against 15001 shows that only an age strictly above 15 s makes a camera stale. Staleness
  // wins over the service word (20000 gives "Unreachable"). "(service)" in lower case is not the
  // service tag.
  const Case cases[] = {
      {"RUNTIME", "TKL", 1000, "Reachable"},
      {"RUNTIME", "TKL", 15000, "Reachable"},  // exactly 15 s is still fresh
      {"RUNTIME", "TKL", 15001, "Unreachable"},
      {"RUNTIME", "TKL", -1, "Reachable"},  // never aged without a time stamp
      {"NOT_FOUND", "TKL", 1000, "Unreachable"},
      {"ERROR", "TKL", 1000, "Error condition"},
      {"WRONG_SUBNET", "TKL", 1000, "IP error"},
      {"RUNTIME", "TKL-2 (Service)", 1000, "service"},
      {"WRONG_SUBNET", "TKL-2 (Service)", 1000, "IP error"},
      {"ERROR", "TKL-2 (Service)", 1000, "Error condition"},
      {"RUNTIME", "TKL-2 (Service)", 20000, "Unreachable"},
      {"RUNTIME", "TKL-2 (service)", 1000, "Reachable"},
      {"BOGUS", "TKL", 1000, "BOGUS"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StateText(camera("n", c.model, c.state, c.age), kNow), c.word) << c.state << " " << c.model << " " << c.age;
  }
}

TEST(CamerasCsv, LastSeenWithOffset) {
  struct Case {
    int64_t millis;
    int offset;
    std::string text;
  };
  // The offset is in seconds east of UTC. Milliseconds are cut off, not rounded, so ...999 still
  // prints :05. -5*3600-1800 = -19800 gives -05:30, with the wall clock 5 h 30 min behind UTC.
  // Millisecond 1 pins the epoch.
  const Case cases[] = {
      {1797409805000, 3600, "2026-12-16T09:30:05+01:00"},
      {1797409805999, 3600, "2026-12-16T09:30:05+01:00"},
      {1797409805000, -5 * 3600 - 1800, "2026-12-16T03:00:05-05:30"},
      {1797409805000, 0, "2026-12-16T08:30:05+00:00"},
      {951782400000, 0, "2000-02-29T00:00:00+00:00"},
      {1, 0, "1970-01-01T00:00:00+00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(IsoTimeWithOffset(c.millis, c.offset), c.text) << c.millis;
  EXPECT_EQ(LocalIsoTime(0), "");
  EXPECT_EQ(LocalIsoTime(-5), "");
  // With no time stamp, Last seen is empty, so the row ends with Favorite "no", Added manually
  // "no" and an empty field.
  const std::string csv = CamerasCsv({camera("n", "TKL", "RUNTIME", -1)}, kNow);
  EXPECT_TRUE(csv.ends_with(",no,no,\r\n")) << "no time stamp: an empty Last seen";
}

#ifndef _WIN32  // the TZ rules below are POSIX's
TEST(CamerasCsv, LastSeenInLocalTimeAcrossSummerTime) {
  const char* saved = std::getenv("TZ");
  // The value is copied, because setenv may overwrite the string that getenv returned, and it is
  // needed to restore TZ for the later tests.
  const std::string before = saved ? saved : "";
  // A POSIX rule with a summer-time switch. The December stamp must come out at +01:00 and the
  // July one at +02:00, so LocalIsoTime has to take the offset for each instant.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  // tzset makes the C library read the changed TZ before any local-time conversion.
  tzset();
  EXPECT_EQ(LocalIsoTime(1797409805000), "2026-12-16T09:30:05+01:00");
  EXPECT_EQ(LocalIsoTime(1784190605000), "2026-07-16T10:30:05+02:00");
  if (saved) {
    setenv("TZ", before.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}
#endif

TEST(CamerasTable, AlignedAndFreeOfControlCharacters) {
  CameraModel wide = camera("Südtor");
  wide.SerialNumber = "S-LONG-1";
  // The name carries a terminal escape sequence; the table must drop the ESC byte so that printing
  // it cannot drive the terminal.
  CameraModel sneaky = camera("evil\x1b[2Jname");
  const std::string table = CamerasTable({wide, sneaky}, kNow);
  EXPECT_EQ(table.find('\x1b'), std::string::npos);
  std::vector<std::string> lines;
  // Splits on LF. Each line, the heading included, ends with LF, so the loop stops exactly at the
  // end of the table.
  for (size_t at = 0; at < table.size();) {
    const size_t end = table.find('\n', at);
    lines.push_back(table.substr(at, end - at));
    at = end + 1;
  }
  // The heading plus one line for each of the two cameras.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].starts_with("Serial number  IP address"));
  // "IP address" starts in the same column on every line.
  EXPECT_EQ(lines[1].find("10.0.0.5"), lines[0].find("IP address"));
  EXPECT_EQ(lines[2].find("10.0.0.5"), lines[0].find("IP address"));
}

}  // namespace
}  // namespace velvo::cli
