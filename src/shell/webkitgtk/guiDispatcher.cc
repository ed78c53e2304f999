#include "shell/webkitgtk/guiDispatcher.h"

#include <glib.h>

namespace velvo::shell {

bool GuiDispatcher::Open() {
  std::lock_guard lock(mutex_);
  if (accepting_) return false;
  guiThread_ = std::this_thread::get_id();
  accepting_ = true;
  return true;
}

std::deque<GuiDispatcher::Task> GuiDispatcher::Close() {
  std::deque<Task> rest;
  std::lock_guard lock(mutex_);
  accepting_ = false;
  rest.swap(queue_);
  return rest;
}

void GuiDispatcher::Settle() {
  while (wakeupScheduled()) g_main_context_iteration(nullptr, TRUE);
  guiThread_ = std::thread::id();
}

bool GuiDispatcher::Post(Task task) {
  std::lock_guard lock(mutex_);
  if (!accepting_) return false;
  queue_.push_back(std::move(task));
  if (!wakeupPending_) {
    // The main context is handed nothing but this pointer: the work itself
    // passes under mutex_, where the thread sanitizer can see it. The wake-up
    // is added under the lock, so Close (which takes the lock) is ordered
    // after it and Settle finds it.
    wakeupPending_ = true;
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer self) -> gboolean {
          static_cast<GuiDispatcher*>(self)->drain();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }
  return true;
}

void GuiDispatcher::drain() {
  for (;;) {
    Task task;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) {
        wakeupPending_ = false;
        return;
      }
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

bool GuiDispatcher::wakeupScheduled() {
  std::lock_guard lock(mutex_);
  return wakeupPending_;
}

}  // namespace velvo::shell
