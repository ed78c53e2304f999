/*
 * Each row of the table is fitted on its own and compared with the rectangle it must give back, so
 * one call covers moving, shrinking, 64-bit clamping and the empty work area.
 */
#include "shell/windowFit.h"

#include <climits>

#include <gtest/gtest.h>

namespace velvo::shell {
namespace {

// Worked case "sticks out to the right": the laptop's area ends at 0 + 1366, so an 800 wide window
// may start at 1366 - 800 = 566 at most, and x 1000 becomes 566 with the width kept.
TEST(WindowFit, TheWindowEndsUpWithinTheWorkArea) {
  // A laptop's screen with a 27 px panel at the top.
  const WindowRect laptop{0, 27, 1366, 741};
  // For "the ends of int", width INT_MAX is clamped to 1366 and x INT_MIN to 0, while y INT_MAX is
  // clamped to 27 + 741 - 741 = 27.
  const struct {
    const char* what;
    WindowRect window, area, want;
  } cases[] = {
      {"fits: unchanged", {100, 80, 800, 600}, laptop, {100, 80, 800, 600}},
      {"exactly the work area", laptop, laptop, laptop},
      {"the default on a laptop", {50, 50, 1800, 900}, laptop, {0, 27, 1366, 741}},
      {"too wide only", {50, 50, 1800, 600}, laptop, {0, 50, 1366, 600}},
      {"sticks out to the right: moved, not shrunk", {1000, 100, 800, 600}, laptop, {566, 100, 800, 600}},
      {"under the panel", {100, 0, 800, 600}, laptop, {100, 27, 800, 600}},
      {"left of the screen", {-500, 100, 800, 600}, laptop, {0, 100, 800, 600}},
      {"on a screen that is gone", {3000, 1200, 800, 600}, laptop, {566, 168, 800, 600}},
      {"a second screen to the right", {2000, 100, 1800, 900}, {1920, 0, 1280, 1024}, {1920, 100, 1280, 900}},
      {"the ends of int", {INT_MIN, INT_MAX, INT_MAX, INT_MAX}, laptop, {0, 27, 1366, 741}},
      {"no work area known: left alone", {50, 50, 1800, 900}, {0, 0, 0, 0}, {50, 50, 1800, 900}},
  };
  for (const auto& c : cases) {
    const WindowRect got = FitWindowIntoWorkArea(c.window, c.area);
    // The case's name and the numbers got go into the message, so a failing row names itself and
    // the other rows still run.
    EXPECT_EQ(got, c.want) << c.what << ": got " << got.x << "," << got.y << " " << got.width << "x" << got.height;
  }
}

}  // namespace
}  // namespace velvo::shell
