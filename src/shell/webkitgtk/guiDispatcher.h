// Work handed from any thread to the thread that runs GTK's main loop (glib's
// default main context), on the shells' dispatcher (shell/dispatcher.h): an
// idle callback in the main context drains the whole queue.
//
// Lifetime: Open on the GUI thread before the loop runs; Close when the loop
// has ended (from then on Post refuses and Call answers its fallback); then
// Settle, before the dispatcher may go away, because a wake-up in the main
// context holds a plain pointer to it.
//
// Thread safety: Post, Call and Run from any thread; Open, Close and Settle on
// the GUI thread.
#pragma once

#include "shell/dispatcher.h"

namespace velvo::shell {

class GuiDispatcher : public Dispatcher {
 public:
  // The calling thread becomes the GUI thread and work is accepted. False if
  // it was open already.
  bool Open() { return Accept(); }
  // Iterates the main context until the last wake-up has run; the thread is
  // no longer the GUI thread afterwards.
  void Settle();

  bool OnGuiThread() const { return OnOwnThread(); }

 private:
  bool Wake() override;
};

}  // namespace velvo::shell
