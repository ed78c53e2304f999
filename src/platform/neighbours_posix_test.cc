/*
 * Tests the Linux neighbour probe: ResolvedNeighbours on /proc/net/arp text, and
 * ProbeNeighboursWith against FakeLink. FakeLink records each nudge, answers addresses after a set
 * number of table readings, and counts the nudges between two sleeps.
 */
#include "platform/neighbours.h"

#include <gtest/gtest.h>

#include <map>

namespace velvo::platform {
namespace {

constexpr const char* kHeader = "IP address       HW type     Flags       HW address            Mask     Device\n";

TEST(Neighbours, OnlyResolvedEntriesOfTheTableCount) {
  const std::string table = std::string(kHeader) +
                            "10.0.0.5         0x1         0x2         02:00:00:00:00:05     *        m1\n"
                            "10.0.0.6         0x1         0x0         00:00:00:00:00:00     *        m1\n"  // unanswered
                            "10.0.0.7         0x1         0x6         02:00:00:00:00:07     *        m1\n"  // set by hand
                            "10.0.0.8         0x1         0x2         00:00:00:00:00:00     *        m1\n"
                            "garbage\n"
                            "10.0.0.9         0x1         zz          02:00:00:00:00:09     *        m1\n";
  EXPECT_EQ(ResolvedNeighbours(table), (std::vector<std::string>{"10.0.0.5", "10.0.0.7"}));
  EXPECT_TRUE(ResolvedNeighbours("").empty());
}

// A made-up link: hosts that answer after a number of readings of the table.
struct FakeLink {
  // Maps an address to the readings after its nudge that must pass before it shows as resolved; an
  // address not in the map never answers.
  std::map<std::string, int> answersAfter;  // readings after the nudge
  std::map<std::string, int> readingsSinceNudge;
  std::vector<std::string> nudged;
  std::chrono::milliseconds slept{0};
  int maxInFlight = 0;
  int inFlight = 0;

  NeighbourSystem system() {
    return {
        .nudge =
            [this](const std::string& a) {
              nudged.push_back(a);
              readingsSinceNudge[a] = 0;
              maxInFlight = std::max(maxInFlight, ++inFlight);
            },
        .readTable =
            [this] {
              std::string table = kHeader;
              // Each reading raises every nudged address's count, so an answersAfter of 3 first
              // shows as resolved on the fourth reading since the nudge.
              for (auto& [a, n] : readingsSinceNudge) {
                auto it = answersAfter.find(a);
                const bool answered = it != answersAfter.end() && n >= it->second;
                table += a + " 0x1 " + (answered ? "0x2 02:00:00:00:00:01" : "0x0 00:00:00:00:00:00") + " * m1\n";
                ++n;
              }
              return table;
            },
        .sleep =
            [this](std::chrono::milliseconds d) {
              slept += d;
              // A sleep ends a round, so maxInFlight is the largest number of nudges between two
              // sleeps, which is the batch size actually used.
              inFlight = 0;
            },
    };
  }
};

TEST(Neighbours, EachAddressIsAskedOnceInBoundedRoundsOfBoundedTime) {
  FakeLink link;
  link.answersAfter = {{"10.0.0.2", 0}, {"10.0.0.4", 3}};
  const std::vector<std::string> asked = {"10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5", "10.0.0.6"};
  // Five addresses at two per round make three rounds (2, 2, 1), so at most 1500 ms of sleeping in
  // total.
  const auto held = ProbeNeighboursWith(asked, link.system(), {.atOnce = 2, .wait = std::chrono::milliseconds(500)});
  EXPECT_EQ(held, (std::vector<bool>{true, false, true, false, false}));
  EXPECT_EQ(link.nudged, asked);
  EXPECT_LE(link.maxInFlight, 2);
  // Three rounds, none waiting beyond its limit.
  EXPECT_LE(link.slept, std::chrono::milliseconds(3 * 500));
}

TEST(Neighbours, ARoundInWhichEveryAddressAnsweredEndsAtOnce) {
  FakeLink link;
  link.answersAfter = {{"10.0.0.2", 0}, {"10.0.0.3", 0}};
  const auto held = ProbeNeighboursWith({"10.0.0.2", "10.0.0.3"}, link.system(), {});
  EXPECT_EQ(held, (std::vector<bool>{true, true}));
  // Both addresses are resolved on the first reading, so the prober never sleeps.
  EXPECT_EQ(link.slept, std::chrono::milliseconds(0));
}

}  // namespace
}  // namespace velvo::platform
