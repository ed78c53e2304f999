// Where a window opens: the saved (or default) place and size, made to fit
// the screen's work area (the screen without its panels). A window saved on
// a larger screen, or the default size on a small laptop, would otherwise
// open with part of the page out of reach.
//
// Pure arithmetic, shared by the desktop shells; each asks its own window
// system for the work area.
#pragma once

namespace velvo::shell {

struct WindowRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const WindowRect&) const = default;
};

// `window` moved, and where it is larger than `workArea` made smaller, until
// it lies within `workArea`; unchanged when it lies within already. A work
// area without size leaves the window as it is.
WindowRect FitWindowIntoWorkArea(const WindowRect& window, const WindowRect& workArea);

}  // namespace velvo::shell
