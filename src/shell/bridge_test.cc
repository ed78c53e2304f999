#include "shell/bridge.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/testSupport.h"

namespace velvo::shell {
namespace {

// Brackets inside strings, escaped quotes and unbalanced closings must not
// fool the count one way or the other.
TEST(PageJsonDepth, CountsTheNestingOfArraysAndObjectsOnly) {
  const auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  const struct {
    std::string text;
    size_t limit;
    bool deeper;
  } cases[] = {
      {"1", 0, false},
      {"[]", 0, true},
      {nested(64), 64, false},
      {nested(65), 64, true},
      {"[" + nested(64) + "]", 64, true},
      {std::string(60000, '['), 64, true},  // not even JSON: refused before the parser sees it
      {R"([{"a":[{"b":[]}]}])", 5, false},
      {R"([{"a":[{"b":[]}]}])", 4, true},
      {R"(["[[[[[[", "{{{{"])", 1, false},
      {R"(["\"[[[["])", 1, false},             // an escaped quote does not end the string
      {R"(["\\", [[]]])", 2, true},           // an escaped backslash does not escape the quote
      {"]]]]]]" + nested(3), 2, true},         // closings before any opening count for nothing
      {R"([1, [2], [3], [[4]]])", 3, false},   // siblings do not add up
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NestsDeeperThan(c.text, c.limit), c.deeper) << c.text.substr(0, 80) << " limit " << c.limit;
  }
}

TEST(EventBusSubscription, EndingItStopsDeliveries) {
  EventBus bus;
  int calls = 0;
  {
    const auto subscription = bus.On("windowChanged", [&](const Json&) { ++calls; });
    bus.Deliver("windowChanged", Json::object());
  }
  bus.Deliver("windowChanged", Json::object());
  Subscription moved = bus.On("windowChanged", [&](const Json&) { ++calls; });
  Subscription target = std::move(moved);
  bus.Deliver("windowChanged", Json::object());
  target.reset();
  bus.Deliver("windowChanged", Json::object());
  EXPECT_EQ(calls, 2);
}

// The owner of a listener may be destroyed as soon as its subscription ends,
// even while the page's event is being delivered on another thread.
TEST(EventBusSubscription, EndingItWaitsForADeliveryUnderWay) {
  EventBus bus;
  std::atomic<bool> inside{false}, finished{false};
  auto subscription = bus.On("slow", [&](const Json&) {
    inside = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    finished = true;
  });
  std::thread deliverer([&] { bus.Deliver("slow", nullptr); });
  ASSERT_TRUE(velvo::testing::Eventually([&] { return inside.load(); }));
  subscription.reset();
  EXPECT_TRUE(finished) << "reset returned while the listener still ran";
  deliverer.join();
}

// The page's calls share a fixed set of workers: a burst of calls never
// makes more threads, and the end of the run answers what has not started.
TEST(RegistryCalls, RunOnAFixedSetOfWorkersAndEndCleanly) {
  Registry registry(2);
  std::mutex mutex;
  std::condition_variable wake;
  bool release = false;
  std::set<std::thread::id> workers;
  std::atomic<int> running{0}, most{0};
  registry.Register("Slow", {}, [&](const Json&) {
    const int now = ++running;
    most = std::max(most.load(), now);
    std::unique_lock lock(mutex);
    workers.insert(std::this_thread::get_id());
    wake.wait(lock, [&] { return release; });
    --running;
    return CallResult{true, std::nullopt};
  });
  std::atomic<int> answered{0}, refused{0};
  for (int i = 0; i < 50; ++i) {
    registry.CallAsync("Slow", Json::array(), [&](CallResult r) { (r.error ? refused : answered)++; });
  }
  ASSERT_TRUE(velvo::testing::Eventually([&] { return running == 2; }));
  std::thread ender([&] { registry.StopCalls(); });
  ASSERT_TRUE(velvo::testing::Eventually([&] { return refused == 48; })) << "queued calls are answered at once";
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  wake.notify_all();
  ender.join();
  EXPECT_EQ(answered, 2);
  EXPECT_EQ(most, 2);
  EXPECT_EQ(workers.size(), 2u);
  CallResult late;
  registry.CallAsync("Slow", Json::array(), [&](CallResult r) { late = std::move(r); });
  EXPECT_EQ(late.error, "the program is ending");
}

}  // namespace
}  // namespace velvo::shell
