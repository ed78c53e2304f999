// Work handed from any thread to the thread that runs a window's loop (the
// window's thread): the queue, Run and Call that both window shells share.
// The web view and the window may only be touched on that thread; the page's
// calls, the event bus and the save dialog's callers run elsewhere. Each
// system wakes its loop its own way (Wake); the loop's wake-up then drains
// the queue, whole (DrainAll) or one task per wake-up (DrainOne). The work
// itself passes under the dispatcher's lock, never through the system.
//
// Lifetime: Accept on the window's thread before its loop runs; Close when
// the loop has ended (from then on Post refuses and Call answers its
// fallback); then the system's own settling, before the dispatcher goes away.
//
// Thread safety: Post, Call and Run from any thread; Accept, Close and the
// draining on the window's thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace velvo::shell {

class Dispatcher {
 public:
  using Task = std::function<void()>;

  Dispatcher() = default;
  virtual ~Dispatcher() = default;
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Refuses further work and hands back what is still queued, in order, for
  // the caller to run while the things it touches still exist.
  std::deque<Task> Close();

  bool OnOwnThread() const { return thread_.load() == std::this_thread::get_id(); }

  // Queues `task` for the window's thread; false once closed (or before
  // Accept), or when the loop cannot be woken.
  bool Post(Task task);

  // Runs `fn` now on the window's thread, else queues it; dropped once closed.
  void Run(Task fn) {
    if (OnOwnThread()) {
      fn();
    } else {
      Post(std::move(fn));
    }
  }

  // Runs `fn` on the window's thread and returns its value, waiting for it;
  // `fallback` when there is no loop to run it.
  template <class T>
  T Call(std::function<T()> fn, T fallback) {
    if (OnOwnThread()) return fn();
    auto answer = std::make_shared<std::promise<T>>();
    auto future = answer->get_future();
    if (!Post([answer, fn = std::move(fn)] { answer->set_value(fn()); })) return fallback;
    return future.get();
  }

 protected:
  // Asks the loop to drain soon. Called under the lock, and not again until
  // a drain has found the queue empty (or, with DrainOne, has taken the task
  // this wake-up was for). False when the wake-up cannot be sent.
  virtual bool Wake() = 0;

  // The calling thread becomes the window's thread and work is accepted,
  // once `prepare` (run under the lock; may be empty) succeeded. False if
  // open already or `prepare` failed.
  bool Accept(const std::function<bool()>& prepare = {});
  // The calling thread is no longer the window's thread.
  void LeaveThread() { thread_ = std::thread::id(); }
  // Whether a wake-up is still on its way to the loop.
  bool WakeupPending();

  // Runs every queued task, and those queued meanwhile.
  void DrainAll();
  // Runs the next task. The next one is woken for before this one runs, so
  // a task that runs a message loop of its own (a modal dialog) does not
  // hold up the work behind it, which still runs in order.
  void DrainOne();

 private:
  std::atomic<std::thread::id> thread_{};
  std::mutex mutex_;  // guards the three fields below
  std::deque<Task> queue_;
  bool accepting_ = false;
  bool wakeupPending_ = false;
};

// The page's calls a window shell has started and not yet answered, so the
// end of the run can wait for them. Thread safety: any thread.
class RunningCalls {
 public:
  void Started();
  void Finished();
  // Waits until none runs, at most `limit`; then warns in the log how many
  // still run.
  void AwaitAll(std::chrono::milliseconds limit);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int running_ = 0;
};

}  // namespace velvo::shell
