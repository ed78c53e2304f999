// The desktop window on Linux: a GTK window around a WebKitGTK web view that
// shows the embedded page (served as velvo://app/...) and carries the bridge
// (script messages in, evaluated script out).
//
// Threading: GTK and WebKit are only ever touched on the thread that runs
// Run (the GTK thread). The Shell methods may be called from any thread: they
// hand their work to the main loop and, where a value comes back, wait for it;
// on the GTK thread itself (from the hooks or a page event's listener) they run
// at once. Bound calls run on the registry's workers (Registry::CallAsync), so
// a slow method never freezes the window and calls overlap; each answer is
// handed back to the GTK thread before it reaches the page. Backend events
// take the same way.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "backend/errors/errors.h"
#include "shell/assets.h"
#include "shell/bridge.h"
#include "shell/shell.h"

namespace velvo::shell {

class DesktopShell : public Shell {
 public:
  // Answers the page's requests by path ("/index.html"); what it returns must
  // live as long as the program (embedded data does).
  using AssetLookup = std::function<const Asset*(std::string_view path)>;

  DesktopShell(Registry& registry, EventBus& events, AssetLookup assets = FindAsset);
  ~DesktopShell() override;
  DesktopShell(const DesktopShell&) = delete;
  DesktopShell& operator=(const DesktopShell&) = delete;

  // Opens the window and blocks in the GTK main loop until the window is
  // closed, Quit is called, or SIGINT/SIGTERM arrives. An error when GTK or the
  // web view cannot start (no display); nothing is shown then. `startup` runs
  // once the window exists, before the page loads; `domReady` once the page
  // has loaded (the first time only). Both run on the GTK thread.
  Error Run(const WindowOptions& options, const RunHooks& hooks);

  std::pair<int, int> WindowPosition() override;
  // Moves the window to x, y, within the work area of the screen there: a
  // window that does not fit is moved and, where still too large, made smaller.
  void WindowSetPosition(int x, int y) override;
  void WindowShow() override;
  void WindowUnminimise() override;
  bool WindowFittedToScreen() override;
  Result<SaveTarget> SaveFileDialog(const SaveDialogOptions& options, const std::string& content) override;
  void BrowserOpenURL(const std::string& url) override;
  void Quit() override;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace velvo::shell
