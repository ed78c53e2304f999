/*
 * Implements the dispatcher's queue and its wake-ups under one mutex, plus the counter of running
 * calls. Post appends a task and sends a wake-up only when none is pending. DrainAll then empties
 * the queue, while DrainOne takes one task and wakes again for the next before running it. Tasks
 * always run outside the lock, so a task may Post further work without deadlock. RunningCalls
 * keeps a count under its own mutex, and AwaitAll waits on a condition variable until that count
 * reaches zero or the limit passes.
 */
#include "shell/dispatcher.h"

#include "base/logging.h"

namespace velvo::shell {

bool Dispatcher::Accept(const std::function<bool()>& prepare) {
  std::lock_guard lock(mutex_);
  // `prepare` runs under the same lock that Post takes, so no Post can see accepting_ set before
  // `prepare` has succeeded.
  if (accepting_ || (prepare && !prepare())) return false;
  thread_ = std::this_thread::get_id();
  accepting_ = true;
  return true;
}

std::deque<Dispatcher::Task> Dispatcher::Close() {
  std::deque<Task> rest;
  std::lock_guard lock(mutex_);
  accepting_ = false;
  rest.swap(queue_);
  return rest;
}

bool Dispatcher::Post(Task task) {
  std::lock_guard lock(mutex_);
  if (!accepting_) return false;
  queue_.push_back(std::move(task));
  if (!wakeupPending_) {
    // Under the lock, so Close (which takes the lock) is ordered after the
    // wake-up and the settling finds it.
    if (!Wake()) {
      // Taking the task back keeps the queue free of work no drain would come for; Post's false
      // makes Call answer its fallback.
      queue_.pop_back();  // the loop cannot be woken: the work cannot arrive
      return false;
    }
    wakeupPending_ = true;
  }
  return true;
}

bool Dispatcher::WakeupPending() {
  std::lock_guard lock(mutex_);
  return wakeupPending_;
}

void Dispatcher::DrainAll() {
  for (;;) {
    Task task;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) {
        // The flag is cleared under the lock, in the same step that found the queue empty, so the
        // next Post sends a fresh wake-up rather than relying on one already spent.
        wakeupPending_ = false;
        return;
      }
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // The task runs without the lock, so it may Post more work; that work is picked up by this
    // same loop.
    task();
  }
}

void Dispatcher::DrainOne() {
  Task task;
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) {
      wakeupPending_ = false;
      return;
    }
    task = std::move(queue_.front());
    queue_.pop_front();
    // The wake-up for the remaining tasks goes out before this task runs; with nothing left, or a
    // wake-up that cannot be sent, the flag is cleared so the next Post wakes the loop again.
    if (queue_.empty() || !Wake()) wakeupPending_ = false;
  }
  task();
}

void RunningCalls::Started() {
  std::lock_guard lock(mutex_);
  ++running_;
}

void RunningCalls::Finished() {
  std::lock_guard lock(mutex_);
  --running_;
  changed_.notify_all();
}

void RunningCalls::AwaitAll(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // wait_for with a predicate returns false only when the limit passed while running_ was still
  // above zero.
  if (!changed_.wait_for(lock, limit, [&] { return running_ == 0; })) {
    logging::Warn("Calls from the page still running at the end", "calls", running_);
  }
}

}  // namespace velvo::shell
