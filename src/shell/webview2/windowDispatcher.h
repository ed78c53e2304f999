// Work handed from any thread to the window's thread: the thread that made
// the window and runs its message loop. The web view and the window may only
// be touched there; the page's calls, the event bus and the save dialog's
// callers run elsewhere. On the shells' dispatcher (shell/dispatcher.h): a
// hidden message-only window of the dispatcher's own is woken with a posted
// message for each task in turn (at most one waits in the thread's queue), so
// the work goes on, in order, inside a modal loop that a task runs.
//
// Lifetime: Open on the window's thread before its loop runs; Close when the
// loop has ended (from then on Post refuses and Call answers its fallback);
// then Settle, on the same thread, which also takes the hidden window down.
//
// Thread safety: Post, Call and Run from any thread; Open, Close and Settle on
// the window's thread.
#pragma once

#include "shell/dispatcher.h"

namespace velvo::shell::webview2 {

class WindowDispatcher : public Dispatcher {
 public:
  WindowDispatcher() = default;
  ~WindowDispatcher() override;

  // The calling thread becomes the window's thread and work is accepted.
  // False if it was open already or the hidden window cannot be made.
  bool Open();
  // Takes the wake-up still in the thread's queue and the hidden window
  // down; the thread is no longer the window's thread afterwards.
  void Settle();

  bool OnWindowThread() const { return OnOwnThread(); }

  // The hidden window's procedure: runs the next task on the wake-up message.
  void Drain() { DrainOne(); }

 private:
  bool Wake() override;

  void* window_ = nullptr;  // HWND; set on the window's thread, read under the dispatcher's lock
};

}  // namespace velvo::shell::webview2
