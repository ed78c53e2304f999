#include "shell/webkitgtk/desktopShell.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <future>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "base/logging.h"
#include "platform/dataDir.h"
#include "platform/process.h"
#include "shell/contentPolicy.h"
#include "shell/pageMessage.h"
#include "shell/webkitgtk/guiDispatcher.h"
#include "shell/windowFit.h"

namespace velvo::shell {
namespace {

constexpr const char* kScheme = "velvo";
// The page's one route is "/": it is served as the document of the root.
constexpr const char* kStartUri = "velvo://app/";
// The web view's own storage (the page keeps its language there) and caches,
// under the program's data folder so they last from run to run.
constexpr const char* kWebViewDataDir = "VelvoVavi/WebView/data";
constexpr const char* kWebViewCacheDir = "VelvoVavi/WebView/cache";
// How long the end of Run waits for bound calls still running: their methods
// belong to an application that is about to shut down.
constexpr auto kCallDrainLimit = std::chrono::seconds(10);

// JSON is valid script; invalid UTF-8 from the backend must not stop a reply.
std::string toScript(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string clip(const std::string& text) { return text.size() > 300 ? text.substr(0, 300) + "..." : text; }

Result<SaveTarget> noSave(const char* why) {
  Result<SaveTarget> result;
  result.err = Error(why);
  return result;
}

struct SaveRequest {
  GtkFileChooserNative* dialog = nullptr;
  std::shared_ptr<std::promise<Result<SaveTarget>>> answer;
};

}  // namespace

struct DesktopShell::Impl : std::enable_shared_from_this<Impl> {
  Impl(Registry& registry, EventBus& events, AssetLookup assets)
      : registry(registry), events(events), assets(std::move(assets)) {}

  Registry& registry;
  EventBus& events;
  const AssetLookup assets;

  // GTK thread only.
  GMainLoop* loop = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitWebContext* context = nullptr;
  WebKitUserContentManager* content = nullptr;
  RunHooks hooks;
  bool domReadySent = false;
  bool quitting = false;
  std::vector<std::unique_ptr<SaveRequest>> dialogs;

  // Work for the GTK thread, from any thread.
  GuiDispatcher gui;

  // The last position the window had, for callers after the window is gone.
  std::atomic<int> lastX{0}, lastY{0};

  // GTK thread only: the place and size given to the window to fit the
  // screen, until the user moves or resizes it.
  std::optional<WindowRect> fitted;

  RunningCalls calls;

  void evaluate(const std::string& script) {
    if (!view) return;
    webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }

  void quitLoop() {
    quitting = true;  // a quit before the loop runs must still count
    cancelDialogs();
    if (loop) g_main_loop_quit(loop);
  }

  // --- The page's messages -------------------------------------------------

  void onMessage(const std::string& text) {
    PageMessage message = ReadPageMessage(text);
    switch (message.kind) {
      case PageMessage::Kind::Call:
        if (message.method.empty()) {
          logging::Warn("Call from the page without a method name", "message", clip(text));
          resolve(message.id, CallResult{nullptr, message.problem});
          return;
        }
        startCall(std::move(message.id), std::move(message.method), std::move(message.args));
        return;
      case PageMessage::Kind::Emit: {
        // On the GTK thread, in the order the page sent them; listeners that
        // ask the window something get their answer at once.
        const std::string argument = toScript(message.argument);
        logging::Debug("Event from the page", "name", message.name, "argument",
                       argument.size() > 300 ? Json(clip(argument)) : message.argument);
        events.Deliver(message.name, message.argument);
        return;
      }
      case PageMessage::Kind::Dropped:
        logging::Warn(message.problem, "message", clip(text));
        return;
    }
  }

  void startCall(Json id, std::string method, Json args) {
    calls.Started();
    registry.CallAsync(method, std::move(args), [self = shared_from_this(), id, method](CallResult result) {
      logging::Debug("Call from the page answered", "method", method, "error", result.error.value_or(""));
      self->gui.Post([self, id, result = std::move(result)] { self->resolve(id, result); });
      self->calls.Finished();
    });
  }

  void resolve(const Json& id, const CallResult& result) {
    evaluate("window.__velvoResolve&&window.__velvoResolve(" + toScript(id) + "," +
             (result.error ? toScript(*result.error) : std::string("null")) + "," + toScript(result.result) + ");");
  }

  // Backend event -> page. Events before the page's runtime is there are lost,
  // as they are for a browser page that has not subscribed yet.
  void sendEvent(const std::string& name, const std::string& encodedArgument) {
    std::string script =
        "window.__velvoEvent&&window.__velvoEvent(" + toScript(Json(name)) + "," + encodedArgument + ");";
    gui.Post([self = shared_from_this(), script = std::move(script)] { self->evaluate(script); });
  }

  // --- The save dialog -----------------------------------------------------

  void openSaveDialog(const SaveDialogOptions& options, std::shared_ptr<std::promise<Result<SaveTarget>>> answer) {
    if (!window || quitting) {
      answer->set_value(noSave("the window is closed"));
      return;
    }
    auto request = std::make_unique<SaveRequest>();
    request->answer = std::move(answer);
    request->dialog = gtk_file_chooser_native_new(options.Title.c_str(), window, GTK_FILE_CHOOSER_ACTION_SAVE,
                                                  "_Save", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(request->dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!options.DefaultFilename.empty()) gtk_file_chooser_set_current_name(chooser, options.DefaultFilename.c_str());
    for (const FileFilter& f : options.Filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.DisplayName.c_str());
      // "*.json;*.txt" holds several patterns.
      size_t start = 0;
      while (start <= f.Pattern.size()) {
        size_t end = f.Pattern.find(';', start);
        if (end == std::string::npos) end = f.Pattern.size();
        const std::string pattern = f.Pattern.substr(start, end - start);
        if (!pattern.empty()) gtk_file_filter_add_pattern(filter, pattern.c_str());
        start = end + 1;
      }
      gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }
    g_signal_connect(request->dialog, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                       static_cast<Impl*>(data)->onSaveResponse(dialog, response);
                     }),
                     this);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(request->dialog));
    dialogs.push_back(std::move(request));
  }

  void onSaveResponse(GtkNativeDialog* dialog, gint response) {
    for (auto it = dialogs.begin(); it != dialogs.end(); ++it) {
      if (GTK_NATIVE_DIALOG((*it)->dialog) != dialog) continue;
      SaveTarget target;
      if (response == GTK_RESPONSE_ACCEPT) {
        if (gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
          target.path = file;
          g_free(file);
        }
      }
      std::unique_ptr<SaveRequest> request = std::move(*it);
      dialogs.erase(it);
      request->answer->set_value({target, {}});
      g_object_unref(request->dialog);
      return;
    }
  }

  // The run ends: open dialogs count as cancelled.
  void cancelDialogs() {
    std::vector<std::unique_ptr<SaveRequest>> open = std::move(dialogs);
    dialogs.clear();
    for (auto& request : open) {
      g_signal_handlers_disconnect_by_data(request->dialog, this);
      gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(request->dialog));
      g_object_unref(request->dialog);
      request->answer->set_value({SaveTarget{}, {}});
    }
  }

  // --- The window and the web view -----------------------------------------

  // The work area (the screen without its panels) of the monitor at x, y,
  // or of the nearest one.
  WindowRect workAreaAt(int x, int y) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) return {};
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    return {area.x, area.y, area.width, area.height};
  }

  // Moves the window to x, y with its size, both made to fit the screen
  // there where they do not.
  void place(int x, int y) {
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);  // before it is shown: the size it will get
    const WindowRect asked{x, y, width, height};
    const WindowRect placed = FitWindowIntoWorkArea(asked, workAreaAt(x, y));
    if (placed == asked) {
      fitted.reset();
    } else {
      logging::Info("The window is fitted into the screen", "asked",
                    std::to_string(width) + "x" + std::to_string(height) + " at " + std::to_string(x) + "," +
                        std::to_string(y),
                    "placed",
                    std::to_string(placed.width) + "x" + std::to_string(placed.height) + " at " +
                        std::to_string(placed.x) + "," + std::to_string(placed.y));
      if (placed.width != width || placed.height != height) gtk_window_resize(window, placed.width, placed.height);
      fitted = placed;
    }
    gtk_window_move(window, placed.x, placed.y);
  }

  bool stillFitted() {
    if (!fitted || !window) return false;
    WindowRect now;
    gtk_window_get_position(window, &now.x, &now.y);
    gtk_window_get_size(window, &now.width, &now.height);
    if (now == *fitted) return true;
    fitted.reset();  // the user moved or resized it: from now on the window is the user's
    return false;
  }

  void rememberPosition() {
    if (!window) return;
    int x = 0, y = 0;
    gtk_window_get_position(window, &x, &y);
    lastX = x;
    lastY = y;
  }

  Error build(const WindowOptions& options);
  void teardown();
};

namespace {

void serveAsset(WebKitURISchemeRequest* request, gpointer data) {
  auto& self = **static_cast<std::shared_ptr<DesktopShell::Impl>*>(data);
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  const Asset* asset = self.assets ? self.assets(path) : nullptr;
  if (!asset) {
    logging::Warn("The page asked for a file that is not there", "path", path);
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "404 Not Found: %s", path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GInputStream* stream =
      g_memory_input_stream_new_from_data(asset->data.data(), static_cast<gssize>(asset->data.size()), nullptr);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset->data.size()));
  // The type carries the charset ("text/html; charset=utf-8").
  const std::string type(asset->mimeType);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  if (IsDocument(asset->mimeType)) {
    // The headers object is taken over by the response.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", std::string(kContentSecurityPolicy).c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const char* schemeText = g_uri_peek_scheme(uri.c_str());
  const std::string scheme = schemeText ? schemeText : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && (scheme == kScheme || uri == "about:blank")) {
    return FALSE;  // the page itself
  }
  // Web addresses belong in the browser, but only when the user asked for them
  // (a click, a new window); a page that wanders off by itself is stopped.
  const bool web = scheme == "http" || scheme == "https";
  if (web && (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
              webkit_navigation_action_is_user_gesture(action))) {
    logging::Info("Opening a link in the browser", "url", uri);
    if (Error err = platform::OpenUrl(uri)) logging::ErrorWithDetail("The browser could not be opened", err);
  } else {
    logging::Warn("Navigation away from the page stopped", "url", uri);
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* self = static_cast<DesktopShell::Impl*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) {
    logging::Warn("Message from the page that is not a string dropped");
    return;
  }
  gchar* text = jsc_value_to_string(value);
  const std::string message = text ? text : "";
  g_free(text);
  self->onMessage(message);
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<DesktopShell::Impl*>(data);
  if (event != WEBKIT_LOAD_FINISHED || self->domReadySent) return;
  self->domReadySent = true;
  logging::Info("The page has loaded");
  if (self->hooks.domReady) self->hooks.domReady();
}

gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
  logging::Error("The page could not be loaded", "uri", std::string(uri ? uri : ""), "error",
                 std::string(error ? error->message : ""));
  return FALSE;  // WebKit shows its error page
}

void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
  logging::Error("The page's process ended", "reason", static_cast<int>(reason));
}

gboolean onConfigure(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<DesktopShell::Impl*>(data)->rememberPosition();
  return FALSE;
}

void onWindowDestroyed(GtkWidget*, gpointer data) {
  auto* self = static_cast<DesktopShell::Impl*>(data);
  self->window = nullptr;
  self->view = nullptr;
  self->quitLoop();
}

gboolean onQuitSignal(gpointer data) {
  logging::Info("Signal received: closing the window");
  static_cast<DesktopShell::Impl*>(data)->quitLoop();
  return G_SOURCE_CONTINUE;
}

}  // namespace

namespace {

// A data manager whose storage outlives the run; WebKit's default folders
// when the program's data folder cannot be had (the page then forgets its
// language between runs, nothing worse).
WebKitWebsiteDataManager* persistentDataManager() {
  auto data = platform::ResolveDataFile(kWebViewDataDir);
  auto cache = platform::ResolveDataFile(kWebViewCacheDir);
  if (data.err || cache.err) {
    logging::Warn("No data folder for the web view's storage", "error", data.err ? data.err : cache.err);
    return nullptr;
  }
  return WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                                                  data.value.c_str(), "base-cache-directory",
                                                  cache.value.c_str(), nullptr));
}

}  // namespace

Error DesktopShell::Impl::build(const WindowOptions& options) {
  if (WebKitWebsiteDataManager* manager = persistentDataManager()) {
    context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);  // the context holds it
  } else {
    context = webkit_web_context_new();
  }
  // Secure and CORS-enabled, so the page has storage and may fetch its own files.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  webkit_web_context_register_uri_scheme(
      context, kScheme, serveAsset, new std::shared_ptr<Impl>(shared_from_this()),
      [](gpointer data) { delete static_cast<std::shared_ptr<Impl>*>(data); });

  // The handler must exist before the page loads: the runtime looks for it once.
  content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::velvo", G_CALLBACK(onScriptMessage), this);
  if (!webkit_user_content_manager_register_script_message_handler(content, "velvo")) {
    return Error("the page's message handler could not be registered");
  }

  view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  if (!view) return Error("the web view could not be created");

  const GdkRGBA background{options.red / 255.0, options.green / 255.0, options.blue / 255.0, options.alpha / 255.0};
  webkit_web_view_set_background_color(view, &background);
  g_signal_connect(view, "context-menu", G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                                        WebKitHitTestResult*, gpointer) -> gboolean { return TRUE; }),
                   nullptr);
  g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), this);
  g_signal_connect(view, "load-failed", G_CALLBACK(onLoadFailed), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);

  window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, options.title.c_str());
  gtk_window_set_default_size(window, options.width < 1 ? 1024 : options.width,
                              options.height < 1 ? 768 : options.height);
  if (options.alpha < 255) {
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(window)))) {
      gtk_widget_set_visual(GTK_WIDGET(window), visual);
    }
  }
  char css[128];
  std::snprintf(css, sizeof css, "window { background-color: rgba(%d,%d,%d,%.3f); }", options.red, options.green,
                options.blue, options.alpha / 255.0);
  GtkCssProvider* provider = gtk_css_provider_new();
  if (gtk_css_provider_load_from_data(provider, css, -1, nullptr)) {
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  g_object_unref(provider);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));
  g_signal_connect(window, "configure-event", G_CALLBACK(onConfigure), this);
  g_signal_connect(window, "destroy", G_CALLBACK(onWindowDestroyed), this);
  if (!options.startHidden) gtk_widget_show_all(GTK_WIDGET(window));
  return {};
}

void DesktopShell::Impl::teardown() {
  // Work still queued runs now, while the window exists, so nobody waits in vain.
  for (auto& task : gui.Close()) task();
  cancelDialogs();
  if (window) {
    rememberPosition();
    gtk_widget_destroy(GTK_WIDGET(window));  // clears window and view
  }
  if (content) {
    g_signal_handlers_disconnect_by_data(content, this);
    g_object_unref(content);
    content = nullptr;
  }
  if (context) {
    g_object_unref(context);
    context = nullptr;
  }
  // Let GTK and WebKit finish what the destruction started.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  gui.Settle();
  if (loop) {
    g_main_loop_unref(loop);
    loop = nullptr;
  }
}

DesktopShell::DesktopShell(Registry& registry, EventBus& events, AssetLookup assets)
    : impl_(std::make_shared<Impl>(registry, events, std::move(assets))) {}

// A call still running after Run holds the shell's state alive itself.
DesktopShell::~DesktopShell() = default;

Error DesktopShell::Run(const WindowOptions& options, const RunHooks& hooks) {
  Impl& self = *impl_;
  if (!self.gui.Open()) return Error("the window is already open");
  if (!gtk_init_check(nullptr, nullptr)) {
    self.gui.Close();
    self.gui.Settle();
    return Error("GTK could not start: no display could be opened");
  }
  self.hooks = hooks;
  self.domReadySent = false;
  self.quitting = false;
  self.loop = g_main_loop_new(nullptr, FALSE);
  if (Error err = self.build(options)) {
    self.teardown();
    return err;
  }
  const int sink = self.events.AddSink(
      [weak = std::weak_ptr<Impl>(impl_)](const std::string& name, const EventBus::Encoded& encoded) {
        if (auto s = weak.lock()) s->sendEvent(name, *encoded);
      });
  const guint onInterrupt = g_unix_signal_add(SIGINT, onQuitSignal, &self);
  const guint onTerminate = g_unix_signal_add(SIGTERM, onQuitSignal, &self);

  logging::Info("Window starting");
  if (hooks.startup) hooks.startup();
  // startup may have ended the run already.
  if (!self.quitting) {
    webkit_web_view_load_uri(self.view, kStartUri);
    g_main_loop_run(self.loop);
  }
  logging::Info("Window closed");

  g_source_remove(onInterrupt);
  g_source_remove(onTerminate);
  self.events.RemoveSink(sink);
  self.teardown();

  self.calls.AwaitAll(kCallDrainLimit);
  return {};
}

std::pair<int, int> DesktopShell::WindowPosition() {
  const std::pair<int, int> last{impl_->lastX.load(), impl_->lastY.load()};
  return impl_->gui.Call<std::pair<int, int>>(
      [self = impl_, last]() -> std::pair<int, int> {
        if (!self->window) return last;
        self->rememberPosition();
        return {self->lastX.load(), self->lastY.load()};
      },
      last);
}

void DesktopShell::WindowSetPosition(int x, int y) {
  impl_->gui.Run([self = impl_, x, y] {
    if (self->window) self->place(x, y);
  });
}

bool DesktopShell::WindowFittedToScreen() {
  return impl_->gui.Call<bool>([self = impl_] { return self->stillFitted(); }, false);
}

void DesktopShell::WindowShow() {
  impl_->gui.Run([self = impl_] {
    if (!self->window || self->quitting) return;  // no flash of a closing window
    gtk_widget_show_all(GTK_WIDGET(self->window));
    gtk_window_present(self->window);
  });
}

void DesktopShell::WindowUnminimise() {
  impl_->gui.Run([self = impl_] {
    if (self->window) gtk_window_deiconify(self->window);
  });
}

Result<SaveTarget> DesktopShell::SaveFileDialog(const SaveDialogOptions& options, const std::string&) {
  // The application writes the file itself once it has the path.
  auto answer = std::make_shared<std::promise<Result<SaveTarget>>>();
  auto future = answer->get_future();
  if (impl_->gui.OnGuiThread()) {
    impl_->openSaveDialog(options, answer);
    // Keep the window alive while the user chooses.
    while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      g_main_context_iteration(nullptr, TRUE);
    }
    return future.get();
  }
  if (!impl_->gui.Post([self = impl_, options, answer] { self->openSaveDialog(options, answer); })) {
    return noSave("the window is closed");
  }
  return future.get();
}

void DesktopShell::BrowserOpenURL(const std::string& url) {
  if (Error err = platform::OpenUrl(url)) logging::ErrorWithDetail("The browser could not be opened", err);
}

void DesktopShell::Quit() {
  impl_->gui.Run([self = impl_] { self->quitLoop(); });
}

}  // namespace velvo::shell
