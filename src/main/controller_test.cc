/*
 * Tests for feed selection, number clamping and the avatar pool. The feed tests filter CameraModel
 * lists through Controller::InFeed against a fixed now. The clamping tests run tables of inputs
 * through SearchPause and the window saturators. The pool test blocks every fetch until released,
 * so repeated requests pile up before any fetch finishes.
 */
#include "main/controller.h"

#include <gtest/gtest.h>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>

#include "main/avatarPool.h"
#include "support/testSupport.h"

namespace velvo::app {
namespace {

// Stamps are in milliseconds: 10000 before now is kept and 10001 is dropped, so the bound is
// inclusive. A future stamp is kept, and so is a favourite at stamp 0.
TEST(FeedSelection, FavouritesAlwaysOthersWithinTenSeconds) {
  const int64_t now = 100000;
  const std::vector<CameraModel> cameras = {
      {.SerialNumber = "exactly 10 s", .Timestamp = now - 10000},
      {.SerialNumber = "10.001 s", .Timestamp = now - 10001},
      {.SerialNumber = "old favourite", .Timestamp = 0, .Favorite = true},
      {.SerialNumber = "future", .Timestamp = now + 5000},
      {.SerialNumber = "just now", .Timestamp = now},
  };
  std::vector<std::string> picked;
  for (const auto& c : cameras)
    if (Controller::InFeed(c, now)) picked.push_back(c.SerialNumber);
  EXPECT_EQ(picked, (std::vector<std::string>{"exactly 10 s", "old favourite", "future", "just now"}));
}

// Numbers from a hand-edited file or the page are held to what their use can
// take: a pause of a day at most, window geometry within int, never wrapped.
TEST(Clamping, PausesAndWindowGeometrySaturate) {
  using std::chrono::milliseconds;
  const std::pair<int64_t, milliseconds> pauses[] = {
      {5, milliseconds(5000)},      {0, milliseconds(1000)},         {-7, milliseconds(1000)},
      {86400, milliseconds(86'400'000)}, {10'000'000'000, milliseconds(86'400'000)},
      {std::numeric_limits<int64_t>::max(), milliseconds(86'400'000)}};
  // Whole seconds become milliseconds (5 gives 5000 ms). Zero and negatives give 1000 ms, equal to
  // the second argument. Anything past a day, up to the int64 maximum, stops at 86,400,000 ms.
  for (const auto& [seconds, want] : pauses) EXPECT_EQ(SearchPause(seconds, 1000), want) << seconds;

  const std::tuple<double, int64_t, int64_t> geometry[] = {
      {1614.6, 1614, 1614},  {-20.5, 0, -20},  {1e300, 2147483647, 2147483647},
      {-1e300, 0, -2147483648LL}, {std::numeric_limits<double>::quiet_NaN(), 0, 0},
      {std::numeric_limits<double>::infinity(), 2147483647, 2147483647}};
  // Both truncate toward zero (1614.6 gives 1614, -20.5 gives -20) and saturate at int's range. A
  // size never drops below 0 but a position may, and NaN gives 0 for both.
  for (const auto& [pixels, size, position] : geometry) {
    EXPECT_EQ(SaturatedWindowSize(pixels), size) << pixels;
    EXPECT_EQ(SaturatedWindowPosition(pixels), position) << pixels;
  }
}

TEST(FeedSelection, StampsAtTheEndsOfTheRangeDoNotOverflow) {
  const int64_t now = 1'700'000'000'000;
  const std::vector<CameraModel> cameras = {
      {.SerialNumber = "oldest", .Timestamp = std::numeric_limits<int64_t>::min()},
      {.SerialNumber = "newest", .Timestamp = std::numeric_limits<int64_t>::max()},
  };
  // Now minus the oldest stamp must not wrap around.
  EXPECT_FALSE(Controller::InFeed(cameras[0], now));
  EXPECT_TRUE(Controller::InFeed(cameras[1], now));
}

// Picture requests for one address while it waits or is being fetched join
// that fetch; each request still gets its own event.
TEST(AvatarPoolTest, RequestsForOneAddressShareAFetchAndEachGetsItsAnswer) {
  std::mutex mutex;
  std::condition_variable released;
  bool open = false;
  std::map<std::string, int> fetched, delivered;
  AvatarPool pool(
      1,
      [&](const std::string& ip) {
        std::unique_lock lock(mutex);
        ++fetched[ip];
        // The wait gives up the mutex so the test can set open. Until then no fetch finishes, so
        // later requests find their address still pending.
        released.wait(lock, [&] { return open; });
        return "picture of " + ip;
      },
      [&](const std::string& ip, const std::string& payload) {
        std::lock_guard lock(mutex);
        EXPECT_EQ(payload, "picture of " + ip);
        ++delivered[ip];
      });
  for (int round = 0; round < 3; ++round) {
    for (const char* ip : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) pool.Request(ip);
  }
  EXPECT_EQ(pool.Pending(), 3u) << "one entry per address, however often it was asked for";
  {
    std::lock_guard lock(mutex);
    open = true;
  }
  released.notify_all();
  ASSERT_TRUE(velvo::testing::Eventually([&] { return pool.Pending() == 0; }));
  pool.Stop();
  EXPECT_EQ(fetched, (std::map<std::string, int>{{"10.0.0.1", 1}, {"10.0.0.2", 1}, {"10.0.0.3", 1}}));
  EXPECT_EQ(delivered, (std::map<std::string, int>{{"10.0.0.1", 3}, {"10.0.0.2", 3}, {"10.0.0.3", 3}}));
}

}  // namespace
}  // namespace velvo::app
