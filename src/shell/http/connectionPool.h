// The threads that serve browser mode's connections. A kept-alive connection
// holds its thread for as long as it stays open (a page's event stream for
// the page's whole life), so the pool must be able to grow to many threads
// for busy clients; yet a page or two, idle, need only a few. Threads are
// started when a connection finds none free, up to a bound, and end after
// they have waited idle for a while.
//
// Thread safety: every member may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>

namespace velvo::shell {

class ConnectionPool : public httplib::TaskQueue {
 public:
  ConnectionPool(size_t maxThreads, std::chrono::milliseconds idleTimeout);
  ~ConnectionPool() override;

  // Runs `job` on a free thread, on a new one when none is free and the bound
  // allows, else as soon as a thread comes free.
  void enqueue(std::function<void()> job) override;
  // Runs the jobs still waiting, then ends every thread; later jobs are
  // dropped.
  void shutdown() override;

  size_t Threads();  // started and not yet ended

 private:
  void work();
  void joinEnded(std::unique_lock<std::mutex>& lock);  // mutex_ held

  const size_t maxThreads_;
  const std::chrono::milliseconds idleTimeout_;
  std::mutex mutex_;  // guards the fields below
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::map<std::thread::id, std::thread> threads_;
  std::vector<std::thread> ended_;  // to be joined
  size_t idle_ = 0;
  bool shuttingDown_ = false;
};

}  // namespace velvo::shell
