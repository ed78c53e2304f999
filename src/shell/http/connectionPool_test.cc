/*
 * Tests that the pool grows only to its bound under blocking jobs, shrinks to no threads once they
 * sit idle, starts threads again for new work, and on shutdown runs the queued jobs and drops
 * later ones.
 */
#include "shell/http/connectionPool.h"

#include <gtest/gtest.h>

#include <atomic>

#include "support/testSupport.h"

namespace velvo::shell {
namespace {

using namespace std::chrono_literals;

// Connections that hold their threads get threads of their own up to the
// bound; the rest wait for one to come free; idle threads end.
TEST(ConnectionPool, GrowsToTheBoundForBusyConnectionsAndShrinksWhenIdle) {
  ConnectionPool pool(4, 100ms);
  EXPECT_EQ(pool.Threads(), 0u) << "no thread before the first connection";

  std::mutex mutex;
  std::condition_variable released;
  bool open = false;
  std::atomic<int> running{0}, done{0};
  // Six jobs that block until released, against a bound of four: four get threads and two stay
  // queued.
  for (int i = 0; i < 6; ++i) {
    pool.enqueue([&] {
      ++running;
      std::unique_lock lock(mutex);
      released.wait(lock, [&] { return open; });
      ++done;
    });
  }
  ASSERT_TRUE(velvo::testing::Eventually([&] { return running == 4; }));
  EXPECT_EQ(pool.Threads(), 4u);
  {
    std::lock_guard lock(mutex);
    open = true;
  }
  released.notify_all();
  ASSERT_TRUE(velvo::testing::Eventually([&] { return done == 6; })) << "the waiting two ran when threads came free";
  // With a 100 ms idle timeout each worker leaves on its own; Threads counts only threads_, not
  // those waiting in ended_.
  EXPECT_TRUE(velvo::testing::Eventually([&] { return pool.Threads() == 0; })) << "idle threads end";

  pool.enqueue([&] { ++done; });
  EXPECT_TRUE(velvo::testing::Eventually([&] { return done == 7; })) << "a thread is started again";
}

TEST(ConnectionPool, ShutdownRunsWaitingJobsAndDropsLaterOnes) {
  std::atomic<int> done{0};
  // One thread with a 10 s timeout: the five jobs queue behind it, and shutdown must run them all
  // before returning.
  ConnectionPool pool(1, 10s);
  for (int i = 0; i < 5; ++i) pool.enqueue([&] {
    std::this_thread::sleep_for(5ms);
    ++done;
  });
  pool.shutdown();
  EXPECT_EQ(done, 5);
  EXPECT_EQ(pool.Threads(), 0u);
  pool.enqueue([&] { ++done; });
  EXPECT_EQ(done, 5);
}

}  // namespace
}  // namespace velvo::shell
