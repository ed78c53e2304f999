// Browser mode: the page and the bridge served over HTTP on loopback, for a
// machine without a display, a user who prefers a browser, and end-to-end
// tests.
//
//   POST /api/call/<Method>   body: JSON array of arguments
//                             answer: {"result": ...} or {"error": "..."}
//   GET  /api/events          server-sent events: "event: <name>", "data: <JSON>"
//   POST /api/emit/<name>     body: JSON array; an event from the page
//
// Every /api/ request carries "Authorization: Bearer <token>" (the event
// stream may pass ?token= instead, for EventSource); the token is random per
// start. The Host header must name the listening address, so a page on
// another site cannot reach the server through a rebound DNS name.
//
// Thread safety: the server answers on a pool of threads; calls may overlap.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "shell/bridge.h"
#include "shell/http/requestHandling.h"
#include "shell/shell.h"

namespace httplib {
class Server;
}

namespace velvo::shell {

class WebShell : public Shell {
 public:
  WebShell(Registry& registry, EventBus& events);
  ~WebShell() override;

  // Serves until Quit (or a stop by the signal handler). `ready` gets the
  // address line's URL, with the token in its fragment, once the server listens.
  Error Run(const std::string& listen, const RunHooks& hooks, const std::function<void(const std::string&)>& ready);

  const std::string& Token() const { return token_; }

  std::pair<int, int> WindowPosition() override;
  void WindowSetPosition(int, int) override {}
  void WindowShow() override {}
  void WindowUnminimise() override {}
  Result<SaveTarget> SaveFileDialog(const SaveDialogOptions& options, const std::string& content) override;
  void BrowserOpenURL(const std::string& url) override;
  void Quit() override;

 private:
  struct EventClient {
    std::mutex mutex;  // guards the two fields below
    std::condition_variable wake;
    std::deque<std::shared_ptr<const std::string>> pending;  // frames, shared by every page
    bool closed = false;
  };

  void broadcast(const std::string& name, const std::string& encoded);
  int bind(const ListenAddress& address);  // the port listened on, <= 0 on failure
  void serveEvents(const RunHooks& hooks, httplib::Response& res);

  Registry& registry_;
  EventBus& events_;
  const std::string token_;
  std::unique_ptr<httplib::Server> server_;
  int sinkHandle_ = 0;
  Subscription windowChanged_;

  std::mutex mutex_;  // guards the fields below
  std::set<std::shared_ptr<EventClient>> clients_;
  bool domReadyDone_ = false;
  int lastX_ = 0, lastY_ = 0;
};

}  // namespace velvo::shell
