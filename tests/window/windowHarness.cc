// The desktop window with a page of its own, for windowTest.sh under Xvfb.
//
//   velvo_window_harness X Y
//
// Runs DesktopShell with a small test page (plus the real bridge runtime from
// the embedded files), shows the window at X,Y once the page is ready, and
// checks the bridge both ways: the page reports what it saw through the bound
// method "Report". Once the harness's event has reached it, the page opens the
// save dialog twice (windowTest.sh accepts the first and cancels the second,
// by its title). Prints one line per check ("check <name> ok" or
// "check <name> FAILED ..."), then "harness: ready" (or "harness: failed")
// and keeps the window open until it is closed or sent SIGTERM. Exits 0 when
// every check passed and the run ended cleanly.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtk/gtk.h>

#include "shell/webkitgtk/desktopShell.h"

namespace {

using velvo::shell::ArgType;
using velvo::shell::Asset;
using velvo::shell::CallResult;
using velvo::shell::Json;

constexpr const char* kTitle = "Velvo window harness";

// The page: every outcome goes back through App.Report(name, value). Its
// script is a file of its own, as the shell's policy wants.
constexpr std::string_view kScript = R"js(  "use strict";
  const { App, runtime } = window.velvo;
  const report = (name, value) => App.Report(name, value === undefined ? null : value);
  const settle = (name, promise) =>
    promise.then((v) => report(name, { resolved: v }), (e) => report(name, { rejected: String(e) }));

  runtime.EventsOn("harness:ping", (argument) => {
    document.getElementById("log").textContent = "event received";
    report("event", argument);
    runtime.EventsEmit("harness:pong", argument);
    // The save dialog, twice: windowTest.sh accepts the first, cancels the second.
    settle("saveAccepted", App.Save("Harness save: accept")).then(() =>
      settle("saveCancelled", App.Save("Harness save: cancel")));
  });

  // Slow answers only once Echo has run: calls that waited for each other
  // would never get there.
  settle("slow", App.Slow());
  settle("echo", App.Echo({ text: "grüße \u2028 \"quoted\" <\/script>", list: [1, 2.5, null, true] }));
  settle("unknown", App.NoSuchMethod(1));
  settle("badArgs", App.Echo(1, 2));
  settle("error", App.Fail("it broke"));

  localStorage.setItem("harness", "kept");
  report("storage", localStorage.getItem("harness"));
  report("charset", document.characterSet);
  settle("fetchOwn", fetch("/velvo-runtime.js").then((r) => ({ status: r.status, ok: r.ok })));
  settle("fetchMissing", fetch("/no-such-file.txt").then((r) => ({ status: r.status, ok: r.ok })));
  // A malformed message is dropped; the calls after it still work.
  window.webkit.messageHandlers.velvo.postMessage("{not json");
  window.webkit.messageHandlers.velvo.postMessage(JSON.stringify({ type: "call", method: "Echo" }));
  settle("afterMalformed", App.Echo("still here"));
  // Messages nested far too deeply are dropped before they are parsed; the
  // window stays up and the calls after them still work.
  const deep = "[".repeat(60000) + "]".repeat(60000);
  window.webkit.messageHandlers.velvo.postMessage('{"type":"call","id":9999,"method":"Echo","args":[' + deep + "]}");
  window.webkit.messageHandlers.velvo.postMessage('{"type":"emit","name":"harness:pong","argument":' + deep + "}");
  settle("afterDeep", App.Echo("still up"));

  // The shell's policy admits only the program's own scripts: one written
  // into the page does not run, and the engine says which rule stopped it.
  document.addEventListener("securitypolicyviolation", (e) => report("policyViolation", e.effectiveDirective));
  const injected = document.createElement("script");
  injected.textContent = "window.__injectedRan = true;";
  document.body.appendChild(injected);
  setTimeout(() => report("inlineScriptBlocked", window.__injectedRan !== true), 200);
)js";

constexpr std::string_view kPage = R"html(<!doctype html>
<html>
<head>
<meta charset="utf-8">
<title>harness page</title>
<style>
  body { background: rgb(40, 90, 160); color: #fff; margin: 0; font: 20px sans-serif; }
  h1 { margin: 20px; } .box { margin: 20px; height: 120px; background: linear-gradient(90deg, #f80, #0c6, #fe0); }
</style>
</head>
<body>
<h1>Velvo window harness — ünïcödé</h1>
<div class="box"></div>
<p id="log">waiting</p>
<script src="/velvo-runtime.js"></script>
<script src="/harness.js"></script>
</body>
</html>
)html";

const Asset* lookup(std::string_view path) {
  static const Asset page{kPage, "text/html; charset=utf-8"};
  static const Asset script{kScript, "text/javascript; charset=utf-8"};
  if (path == "/index.html") return &page;
  if (path == "/harness.js") return &script;
  if (path == "/velvo-runtime.js") return velvo::shell::FindAsset(path);
  return nullptr;
}

// What the page reported, by name.
class Reports {
 public:
  void Put(const std::string& name, const Json& value) {
    {
      std::lock_guard lock(mutex_);
      values_[name] = value;
    }
    std::printf("report %s %s\n", name.c_str(), value.dump().c_str());
    std::fflush(stdout);
    changed_.notify_all();
  }
  bool Empty() {
    std::lock_guard lock(mutex_);
    return values_.empty();
  }
  bool WaitFor(const std::string& name, Json& value, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_until(lock, deadline, [&] { return values_.contains(name); })) return false;
    value = values_[name];
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Json> values_;
};

// Whether any toplevel window is visible: the window must stay hidden until
// the page is ready.
bool anyWindowVisible() {
  GList* windows = gtk_window_list_toplevels();
  bool visible = false;
  for (GList* w = windows; w; w = w->next) visible = visible || gtk_widget_get_visible(GTK_WIDGET(w->data));
  g_list_free(windows);
  return visible;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s X Y\n", argv[0]);
    return 2;
  }
  const int x = std::atoi(argv[1]);
  const int y = std::atoi(argv[2]);

  velvo::shell::Registry registry;
  velvo::shell::EventBus events;
  Reports reports;

  std::mutex echoMutex;
  std::condition_variable echoChanged;
  bool echoRan = false;
  registry.Register("Echo", {ArgType::Any}, [&](const Json& args) {
    {
      std::lock_guard lock(echoMutex);
      echoRan = true;
    }
    echoChanged.notify_all();
    return CallResult{args[0], std::nullopt};
  });
  registry.Register("Slow", {}, [&](const Json&) {
    std::unique_lock lock(echoMutex);
    const bool overlapped = echoChanged.wait_for(lock, std::chrono::seconds(30), [&] { return echoRan; });
    return CallResult{overlapped ? Json("overlapped") : Json("Echo never ran while Slow waited"), std::nullopt};
  });
  registry.Register("Fail", {ArgType::String}, [](const Json& args) {
    return CallResult{nullptr, args[0].get<std::string>()};
  });
  registry.Register("Report", {ArgType::String, ArgType::Any}, [&](const Json& args) {
    reports.Put(args[0].get<std::string>(), args[1]);
    return CallResult{nullptr, std::nullopt};
  });
  const auto pong = events.On("harness:pong", [&](const Json& argument) { reports.Put("pong", argument); });

  velvo::shell::DesktopShell shell(registry, events, lookup);
  // Asked from a call's own thread, as the application asks; what comes back
  // is the chosen file's name (the folder is the dialog's business).
  registry.Register("Save", {ArgType::String}, [&](const Json& args) {
    auto target = shell.SaveFileDialog({.Title = args[0].get<std::string>(),
                                        .DefaultFilename = "harness.json",
                                        .Filters = {{"Settings", "*.json"}, {"Logs", "*.log;*.txt"}}},
                                       "{}");
    const std::string& path = target.value.path;
    return CallResult{{{"name", path.substr(path.find_last_of('/') + 1)},
                       {"absolute", path.starts_with("/")},
                       {"byBrowser", target.value.downloadedByBrowser},
                       {"error", target.err.Message()}},
                      std::nullopt};
  });

  std::atomic<bool> startupRan{false};
  std::atomic<bool> hiddenUntilReady{false};
  std::thread checker;
  std::atomic<bool> allPassed{false};

  auto check = [&] {
    const Json ping = {{"n", 42}, {"text", "from C++ \"quoted\" \u00e9"}};
    events.Emit("harness:ping", ping);

    struct Case {
      std::string name;
      Json expected;
    };
    const std::vector<Case> cases = {
        {"echo", {{"resolved", {{"text", "grüße \u2028 \"quoted\" </script>"}, {"list", {1, 2.5, nullptr, true}}}}}},
        {"slow", {{"resolved", "overlapped"}}},
        {"unknown", {{"rejected", "unknown method 'NoSuchMethod'"}}},
        {"badArgs", {{"rejected", "received 2 arguments to method 'Echo', expected 1"}}},
        {"error", {{"rejected", "it broke"}}},
        {"afterMalformed", {{"resolved", "still here"}}},
        {"afterDeep", {{"resolved", "still up"}}},
        {"storage", "kept"},
        {"charset", "UTF-8"},
        {"fetchOwn", {{"resolved", {{"status", 200}, {"ok", true}}}}},
        {"inlineScriptBlocked", true},
        {"policyViolation", "script-src-elem"},
        {"event", ping},
        {"pong", ping},
        {"saveAccepted", {{"resolved", {{"name", "harness.json"}, {"absolute", true}, {"byBrowser", false}, {"error", ""}}}}},
        {"saveCancelled", {{"resolved", {{"name", ""}, {"absolute", false}, {"byBrowser", false}, {"error", ""}}}}},
    };
    // One generous deadline for everything the page reports.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool passed = startupRan && hiddenUntilReady;
    std::printf("check startup-before-load %s\n", startupRan ? "ok" : "FAILED");
    std::printf("check hidden-until-ready %s\n", hiddenUntilReady ? "ok" : "FAILED");
    for (const Case& c : cases) {
      Json got;
      if (!reports.WaitFor(c.name, got, deadline)) {
        std::printf("check %s FAILED: no report\n", c.name.c_str());
        passed = false;
      } else if (got != c.expected) {
        std::printf("check %s FAILED: got %s, expected %s\n", c.name.c_str(), got.dump().c_str(),
                    c.expected.dump().c_str());
        passed = false;
      } else {
        std::printf("check %s ok\n", c.name.c_str());
      }
    }
    // A missing file must not come back as a page.
    Json missing;
    const bool refused = reports.WaitFor("fetchMissing", missing, deadline) &&
                         (missing.contains("rejected") || missing["resolved"].value("status", 200) == 404);
    std::printf("check fetchMissing %s %s\n", refused ? "ok" : "FAILED", missing.dump().c_str());
    passed = passed && refused;

    // Asked from this thread, answered by the GTK thread.
    const auto [px, py] = shell.WindowPosition();
    const bool placed = px == x && py == y;
    std::printf("check position %s (%d,%d)\n", placed ? "ok" : "FAILED", px, py);
    passed = passed && placed;

    allPassed = passed;
    std::printf("harness: %s\n", passed ? "ready" : "failed");
    std::fflush(stdout);
  };

  velvo::shell::RunHooks hooks{
      // Before the page has run anything, with the window still hidden.
      .startup = [&] { startupRan = reports.Empty() && !anyWindowVisible(); },
      .domReady =
          [&] {
            hiddenUntilReady = !anyWindowVisible();
            shell.WindowSetPosition(x, y);
            shell.WindowShow();
            checker = std::thread(check);
          },
  };
  velvo::shell::WindowOptions options{.title = kTitle, .width = 800, .height = 600, .red = 200, .green = 30,
                                      .blue = 30};
  const velvo::Error err = shell.Run(options, hooks);
  if (checker.joinable()) checker.join();
  if (err) {
    std::printf("harness: run failed: %s\n", err.Message().c_str());
    return 1;
  }
  std::printf("harness: run ended\n");
  return allPassed ? 0 : 1;
}
