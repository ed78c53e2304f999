#include "shell/bridge.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "support/testSupport.h"

namespace velvo::shell {
namespace {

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

}  // namespace
}  // namespace velvo::shell
