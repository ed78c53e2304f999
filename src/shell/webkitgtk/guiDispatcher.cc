#include "shell/webkitgtk/guiDispatcher.h"

#include <glib.h>

namespace velvo::shell {

void GuiDispatcher::Settle() {
  while (WakeupPending()) g_main_context_iteration(nullptr, TRUE);
  LeaveThread();
}

bool GuiDispatcher::Wake() {
  // The main context is handed nothing but this pointer: the work itself
  // passes under the dispatcher's lock, where the thread sanitizer can see it.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer self) -> gboolean {
        static_cast<GuiDispatcher*>(self)->DrainAll();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  return true;
}

}  // namespace velvo::shell
