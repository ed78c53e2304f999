// Work handed from any thread to the thread that runs GTK's main loop (glib's
// default main context). GTK may only be touched from that thread; the page's
// calls, the event bus and the save dialog's callers run elsewhere.
//
// Lifetime: Open on the GUI thread before the loop runs; Close when the loop
// has ended (from then on Post refuses and Call answers its fallback); then
// Settle, before the dispatcher may go away, because a wake-up in the main
// context holds a plain pointer to it.
//
// Thread safety: Post, Call and Run from any thread; Open, Close and Settle on
// the GUI thread.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace velvo::shell {

class GuiDispatcher {
 public:
  using Task = std::function<void()>;

  GuiDispatcher() = default;
  GuiDispatcher(const GuiDispatcher&) = delete;
  GuiDispatcher& operator=(const GuiDispatcher&) = delete;

  // The calling thread becomes the GUI thread and work is accepted. False if
  // it was open already.
  bool Open();
  // Refuses further work and hands back what is still queued, in order, for
  // the caller to run while the things it touches still exist.
  std::deque<Task> Close();
  // Iterates the main context until the last wake-up has run; the thread is
  // no longer the GUI thread afterwards.
  void Settle();

  bool OnGuiThread() const { return guiThread_.load() == std::this_thread::get_id(); }

  // Queues `task` for the GUI thread; false once closed (or before Open).
  bool Post(Task task);

  // Runs `fn` now on the GUI thread, else queues it; dropped once closed.
  void Run(Task fn) {
    if (OnGuiThread()) {
      fn();
    } else {
      Post(std::move(fn));
    }
  }

  // Runs `fn` on the GUI thread and returns its value, waiting for it;
  // `fallback` when there is no loop to run it.
  template <class T>
  T Call(std::function<T()> fn, T fallback) {
    if (OnGuiThread()) return fn();
    auto answer = std::make_shared<std::promise<T>>();
    auto future = answer->get_future();
    if (!Post([answer, fn = std::move(fn)] { answer->set_value(fn()); })) return fallback;
    return future.get();
  }

 private:
  void drain();
  bool wakeupScheduled();

  std::atomic<std::thread::id> guiThread_{};
  std::mutex mutex_;  // guards the three fields below
  std::deque<Task> queue_;
  bool accepting_ = false;
  bool wakeupPending_ = false;  // an idle callback that will drain the queue is in the context
};

}  // namespace velvo::shell
