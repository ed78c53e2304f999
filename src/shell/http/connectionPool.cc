/*
 * Implements the pool as jobs in a deque under one mutex, with worker threads that take jobs in
 * turn. enqueue starts a new thread when fewer threads are idle than jobs are waiting and the
 * bound allows; otherwise it wakes one waiting thread. A worker that waits the whole idle timeout
 * cannot join itself, so it moves its own std::thread into ended_, where the next enqueue or the
 * shutdown joins it. shutdown sets the flag, wakes every worker and joins them outside the lock.
 */
#include "shell/http/connectionPool.h"

namespace velvo::shell {

ConnectionPool::ConnectionPool(size_t maxThreads, std::chrono::milliseconds idleTimeout)
    : maxThreads_(maxThreads), idleTimeout_(idleTimeout) {}

ConnectionPool::~ConnectionPool() { shutdown(); }

void ConnectionPool::enqueue(std::function<void()> job) {
  std::unique_lock lock(mutex_);
  if (shuttingDown_) return;
  joinEnded(lock);
  jobs_.push_back(std::move(job));
  // Example: 2 idle threads and 3 waiting jobs start a thread, bound permitting; 3 idle and 3 jobs
  // only notify one.
  if (idle_ < jobs_.size() && threads_.size() < maxThreads_) {
    std::thread t([this] { work(); });
    const auto id = t.get_id();
    threads_.emplace(id, std::move(t));
  } else {
    wake_.notify_one();
  }
}

void ConnectionPool::shutdown() {
  std::unique_lock lock(mutex_);
  shuttingDown_ = true;
  wake_.notify_all();
  while (!threads_.empty()) {
    std::map<std::thread::id, std::thread> running;
    running.swap(threads_);
    // The workers need the lock to take their remaining jobs and to leave, so joining under it
    // would deadlock.
    lock.unlock();
    for (auto& [_, t] : running) t.join();
    lock.lock();
  }
  // Threads that left on their idle timeout before the shutdown are still in ended_ and are joined
  // here.
  joinEnded(lock);
}

size_t ConnectionPool::Threads() {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void ConnectionPool::joinEnded(std::unique_lock<std::mutex>& lock) {
  if (ended_.empty()) return;
  std::vector<std::thread> ended;
  ended.swap(ended_);
  lock.unlock();
  for (auto& t : ended) t.join();  // each has left work() or is about to
  lock.lock();
}

void ConnectionPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    const bool woken = wake_.wait_for(lock, idleTimeout_, [this] { return !jobs_.empty() || shuttingDown_; });
    --idle_;
    // A worker leaves only with no job waiting, so on shutdown the queued jobs are still run
    // before the threads end.
    if (jobs_.empty() && (shuttingDown_ || !woken)) break;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
  // Idle for the whole timeout, or the end: leave, to be joined by the next
  // enqueue or the shutdown.
  if (auto self = threads_.find(std::this_thread::get_id()); self != threads_.end()) {
    ended_.push_back(std::move(self->second));
    threads_.erase(self);
  }
}

}  // namespace velvo::shell
