/*
 * Checks the range parser and the list functions against fixed tables. The first test feeds each
 * text to ParseRange and compares the problem key; for accepted texts it also compares the
 * canonical text and the span size. The second builds a list with AddRange and shows that every
 * refusal leaves the list unchanged. The third lists addresses from a hand-made list that holds an
 * overlap and an unparseable text.
 */
#include "backend/scanRanges/scanRanges.h"

#include <gtest/gtest.h>

namespace velvo::scanranges {
namespace {

TEST(ScanRangeText, ParsesOrNamesTheProblem) {
  struct Case {
    std::string text;
    Problem problem;
    std::string canonical;
    uint64_t size;
  };
  const Case cases[] = {
      {"10.20.0.0/24", Problem::None, "10.20.0.0/24", 254},
      {" 10.20.0.77/24 ", Problem::None, "10.20.0.0/24", 254},  // host bits cleared
      {"10.20.0.0/20", Problem::None, "10.20.0.0/20", 4094},
      {"10.20.0.4/30", Problem::None, "10.20.0.4/30", 2},
      {"10.20.0.4/31", Problem::None, "10.20.0.4/31", 2},
      {"10.20.0.9/32", Problem::None, "10.20.0.9/32", 1},
      {"10.20.0.10-10.20.0.99", Problem::None, "10.20.0.10-10.20.0.99", 90},
      {"10.20.0.10 - 10.20.0.10", Problem::None, "10.20.0.10-10.20.0.10", 1},
      {"10.20.0.0-10.20.15.255", Problem::None, "10.20.0.0-10.20.15.255", 4096},
      // Refused
      {"", Problem::NotIpv4Range, "", 0},
      {"10.20.0.0", Problem::NotIpv4Range, "", 0},
      {"camera", Problem::NotIpv4Range, "", 0},
      {"10.20.0.0/33", Problem::NotIpv4Range, "", 0},
      {"10.20.0.0/", Problem::NotIpv4Range, "", 0},
      {"10.20.0.0/024", Problem::NotIpv4Range, "", 0},
      {"10.20.0.0/24/24", Problem::NotIpv4Range, "", 0},
      {"010.20.0.0/24", Problem::NotIpv4Range, "", 0},
      {"10.20.0.010-10.20.0.99", Problem::NotIpv4Range, "", 0},
      {"10.20.0.1-", Problem::NotIpv4Range, "", 0},
      {"10.20.0.1-10.20.0.5-10.20.0.9", Problem::NotIpv4Range, "", 0},
      {"fd00::/120", Problem::NotIpv4Range, "", 0},
      {"::ffff:10.20.0.1-::ffff:10.20.0.9", Problem::NotIpv4Range, "", 0},
      {"10.20.0.256/24", Problem::NotIpv4Range, "", 0},
      {std::string(1 << 20, '1'), Problem::NotIpv4Range, "", 0},
      {"10.20.0.0/24" + std::string(100, ' '), Problem::NotIpv4Range, "", 0},
      {"10.20.0.99-10.20.0.10", Problem::Reversed, "", 0},
      {"0.0.0.0/0", Problem::TooManyAddresses, "", 0},
      {"10.20.0.0/19", Problem::TooManyAddresses, "", 0},
      {"10.20.0.0-10.20.16.0", Problem::TooManyAddresses, "", 0},
      {"255.255.255.255/32", Problem::NotCameraAddress, "", 0},
      {"0.0.0.0/32", Problem::NotCameraAddress, "", 0},
      {"127.0.0.0/24", Problem::NotCameraAddress, "", 0},
      {"224.0.0.0/24", Problem::NotCameraAddress, "", 0},
      {"126.255.255.250-127.0.0.3", Problem::NotCameraAddress, "", 0},
  };
  for (const Case& c : cases) {
    const Parsed parsed = ParseRange(c.text);
    // Failure messages show at most 40 characters, because one case is 1<<20 characters long.
    const std::string shown = c.text.substr(0, 40);
    // Compared through ProblemKey so that a failure prints the problem's name instead of an enum
    // value.
    EXPECT_EQ(ProblemKey(parsed.problem), ProblemKey(c.problem)) << shown;
    // Refused cases are not checked for canonical text or size, since a refusal carries neither.
    if (c.problem != Problem::None) continue;
    EXPECT_EQ(parsed.canonical, c.canonical) << shown;
    EXPECT_EQ(parsed.span.size(), c.size) << shown;
  }
}

TEST(ScanRangeList, RefusesOverlapsAndKeepsTheListAsItWas) {
  std::vector<ScanRange> ranges;
  // The name goes in with blanks around it and comes back trimmed, as the check of ranges[0] below
  // shows.
  EXPECT_EQ(AddRange(ranges, " Site A ", "10.20.0.0/24").problem, Problem::None);
  EXPECT_EQ(AddRange(ranges, "", "10.20.1.1-10.20.1.9").problem, Problem::None);
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[0], (ScanRange{"Site A", "10.20.0.0/24"}));

  const Refusal overlap = AddRange(ranges, "B", "10.20.0.200-10.20.1.0");
  EXPECT_EQ(overlap.problem, Problem::Overlaps);
  EXPECT_EQ(overlap.other, "10.20.0.0/24");
  // The network address of the /24 is not scanned, but it is inside the range as typed.
  EXPECT_EQ(AddRange(ranges, "B", "10.20.1.9/32").problem, Problem::Overlaps);
  EXPECT_EQ(AddRange(ranges, "B", "10.20.0.0/24").problem, Problem::Overlaps);
  // The name check comes before the range is parsed, so a valid, non-overlapping range is still
  // refused here.
  EXPECT_EQ(AddRange(ranges, std::string(kMaxNameText + 1, 'n'), "10.30.0.0/24").problem, Problem::NameTooLong);
  EXPECT_EQ(AddRange(ranges, "C", "10.20.0.99-10.20.0.10").problem, Problem::Reversed);
  // None of the refused calls appended anything to the list.
  EXPECT_EQ(ranges.size(), 2u);
}

TEST(ScanRangeList, AddressesOfTheChosenRangesOnceEach) {
  // A hand-edited file may hold overlaps and text that is no range.
  const std::vector<ScanRange> ranges{
      {"a", "10.20.0.4/30"}, {"b", "10.20.0.5-10.20.0.7"}, {"bad", "10.20.0.x"}, {"c", "10.9.0.1/32"}};
  const auto text = [](const std::vector<uint32_t>& list) {
    std::string out;
    for (uint32_t a : list) out += FormatIpv4(a) + " ";
    return out;
  };
  EXPECT_EQ(text(AddressesOf(ranges, {})), "10.20.0.5 10.20.0.6 10.20.0.7 10.9.0.1 ");
  EXPECT_EQ(text(AddressesOf(ranges, {"10.9.0.1/32"})), "10.9.0.1 ");
  // A text that equals no stored Range selects nothing, rather than falling back to every range.
  EXPECT_EQ(text(AddressesOf(ranges, {"10.99.0.0/24"})), "");
}

}  // namespace
}  // namespace velvo::scanranges
