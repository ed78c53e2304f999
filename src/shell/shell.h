// What the application needs from the shell that shows its page: the window,
// the native save dialog, the default browser, and the end of the run. Two
// shells implement it: the desktop window and the browser mode's web server
// (tests add a recording one). Events travel through the bridge's EventBus,
// which every shell connects to its pages.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "backend/errors/errors.h"
#include "shell/bridge.h"

namespace velvo::shell {

struct FileFilter {
  std::string DisplayName;
  std::string Pattern;  // "*.json"
};

struct SaveDialogOptions {
  std::string Title;
  std::string DefaultFilename;
  std::vector<FileFilter> Filters;
};

// Where a save goes: a path chosen by the user ("" when cancelled), or, where
// the page runs in a browser, handed to the browser as a download.
struct SaveTarget {
  std::string path;
  bool downloadedByBrowser = false;
};

// How the desktop window opens.
struct WindowOptions {
  std::string title;
  int width = 1024;   // below 1: 1024
  int height = 768;   // below 1: 768
  bool startHidden = true;
  uint8_t red = 27, green = 38, blue = 54, alpha = 255;
};

// What the application does when the shell is up and when its page is ready.
struct RunHooks {
  std::function<void()> startup;   // the shell runs and can be called
  std::function<void()> domReady;  // the page's document is ready
};

class Shell {
 public:
  virtual ~Shell() = default;

  virtual std::pair<int, int> WindowPosition() = 0;
  virtual void WindowSetPosition(int x, int y) = 0;
  virtual void WindowShow() = 0;
  virtual void WindowUnminimise() = 0;
  // True while the window keeps the place and size the shell gave it when the
  // geometry asked for (WindowOptions' size, WindowSetPosition's place) did
  // not fit the screen's work area. What the page then reports of its window
  // is not the user's doing; the geometry asked for stays the one to keep
  // until the user moves or resizes the window. A shell that places no window
  // of its own never fits one.
  virtual bool WindowFittedToScreen() { return false; }

  // The native save dialog. A shell without one may deliver `content` to the
  // user itself and say so with downloadedByBrowser.
  virtual Result<SaveTarget> SaveFileDialog(const SaveDialogOptions& options, const std::string& content) = 0;

  virtual void BrowserOpenURL(const std::string& url) = 0;
  virtual void Quit() = 0;
};

}  // namespace velvo::shell
