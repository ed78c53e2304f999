// Work handed from any thread to the window's thread: the thread that made
// the window and runs its message loop. The web view and the window may only
// be touched there; the page's calls, the event bus and the save dialog's
// callers run elsewhere. A hidden message-only window of the dispatcher's own
// is woken with a posted message for each task in turn (at most one waits in
// the thread's queue), so the work goes on, in order, inside a modal loop
// that a task runs; the work itself passes under a lock.
//
// Lifetime: Open on the window's thread before its loop runs; Close when the
// loop has ended (from then on Post refuses and Call answers its fallback);
// then Settle, on the same thread, which also takes the hidden window down.
//
// Thread safety: Post, Call and Run from any thread; Open, Close and Settle on
// the window's thread.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace velvo::shell::webview2 {

class WindowDispatcher {
 public:
  using Task = std::function<void()>;

  WindowDispatcher() = default;
  ~WindowDispatcher();
  WindowDispatcher(const WindowDispatcher&) = delete;
  WindowDispatcher& operator=(const WindowDispatcher&) = delete;

  // The calling thread becomes the window's thread and work is accepted.
  // False if it was open already or the hidden window cannot be made.
  bool Open();
  // Refuses further work and hands back what is still queued, in order, for
  // the caller to run while the things it touches still exist.
  std::deque<Task> Close();
  // Takes the wake-up still in the thread's queue and the hidden window
  // down; the thread is no longer the window's thread afterwards.
  void Settle();

  bool OnWindowThread() const { return windowThread_.load() == std::this_thread::get_id(); }

  // Queues `task` for the window's thread; false once closed (or before Open).
  bool Post(Task task);

  // Runs `fn` now on the window's thread, else queues it; dropped once closed.
  void Run(Task fn) {
    if (OnWindowThread()) {
      fn();
    } else {
      Post(std::move(fn));
    }
  }

  // Runs `fn` on the window's thread and returns its value, waiting for it;
  // `fallback` when there is no loop to run it.
  template <class T>
  T Call(std::function<T()> fn, T fallback) {
    if (OnWindowThread()) return fn();
    auto answer = std::make_shared<std::promise<T>>();
    auto future = answer->get_future();
    if (!Post([answer, fn = std::move(fn)] { answer->set_value(fn()); })) return fallback;
    return future.get();
  }

  // The hidden window's procedure: runs the next task on the wake-up message.
  void Drain();

 private:
  std::atomic<std::thread::id> windowThread_{};
  void* window_ = nullptr;  // HWND; the window's thread only
  std::mutex mutex_;        // guards the three fields below
  std::deque<Task> queue_;
  bool accepting_ = false;
  bool wakeupPending_ = false;  // a wake-up message for the next task is posted
};

}  // namespace velvo::shell::webview2
