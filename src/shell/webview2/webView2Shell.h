// The desktop window on Windows: a Win32 window around a WebView2 web view
// that shows the embedded page (served from the program's own origin,
// pageOrigin.h) and carries the bridge (web messages both ways).
//
// Threading: the window and the web view are only ever touched on the thread
// that runs Run (the window's thread, a COM single-threaded apartment). The
// Shell methods may be called from any thread: they hand their work to the
// window's message loop through the one dispatcher and, where a value comes
// back, wait for it; on the window's thread itself they run at once. Bound
// calls run on the registry's workers; their answers, and backend events,
// reach the page through the window's thread.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "backend/errors/errors.h"
#include "shell/assets.h"
#include "shell/bridge.h"
#include "shell/shell.h"
#include "shell/webview2/runtimeCheck.h"

namespace velvo::shell {

class WebView2Shell : public Shell {
 public:
  using AssetLookup = std::function<const Asset*(std::string_view path)>;

  WebView2Shell(Registry& registry, EventBus& events, std::shared_ptr<webview2::Loader> loader,
                AssetLookup assets = FindAsset);
  ~WebView2Shell() override;
  WebView2Shell(const WebView2Shell&) = delete;
  WebView2Shell& operator=(const WebView2Shell&) = delete;

  // Opens the window and blocks in its message loop until the window is
  // closed or Quit is called (the program calls it on the system's stop
  // requests, platform/stopRequest.h). An error when the window or the web
  // view cannot be made.
  // `startup` runs once the window exists, before the page loads; `domReady`
  // once the page has loaded (the first time only). Both run on the window's
  // thread.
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
