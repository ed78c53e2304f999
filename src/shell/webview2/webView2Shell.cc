/*
 * Runs a Win32 window around a WebView2 web view on the calling thread and links it to the
 * registry and the event bus. Run starts COM and the dispatcher and builds the window, then asks
 * for the environment and controller; their completion handlers finish the set-up inside the
 * message loop. From then on the view serves the page's files from the asset lookup, passes page
 * messages on and keeps navigation on the page's origin. Page calls run on the registry's workers,
 * and their answers come back to the page through the dispatcher, as backend events do. Impl is
 * shared, so callbacks and queued work hold it by strong or weak pointers; at the end teardown
 * runs the queued work and destroys the window, and Run waits for calls still running.
 */
#include "shell/webview2/webView2Shell.h"

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <vector>

#include "platform/win32/win.h"

#include <shlwapi.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include "base/logging.h"
#include "platform/dataDir.h"
#include "platform/process.h"
#include "shell/pageMessage.h"
#include "shell/webview2/pageOrigin.h"
#include "shell/webview2/webMessages.h"
#include "shell/webview2/webview2Sdk.h"
#include "shell/webview2/windowDispatcher.h"
#include "shell/windowFit.h"

namespace velvo::shell {
namespace {

using Microsoft::WRL::ComPtr;
using platform::win32::ErrorText;
using platform::win32::Narrow;
using platform::win32::Widen;

// Registered by the first Run; a later Run gets ERROR_CLASS_ALREADY_EXISTS, which build accepts,
// and reuses the class.
constexpr wchar_t kWindowClass[] = L"VelvoDeviceManagerWindow";
// The web view's profile (the page keeps its language in its storage) lives
// under the program's data folder, so it lasts from run to run; WebView2
// makes its own "EBWebView" folder inside.
constexpr const char* kWebViewProfile = "VelvoVavi/WebView/EBWebView";
// How long the end of Run waits for bound calls still running: their methods
// belong to an application that is about to shut down.
constexpr auto kCallDrainLimit = std::chrono::seconds(10);

// Keeps logged page messages short: a 301-character text becomes its first 300 characters followed
// by "...".
std::string clip(const std::string& text) { return text.size() > 300 ? text.substr(0, 300) + "..." : text; }

// The cast keeps the HRESULT's bits as they are for the system's error text.
std::string hresultText(HRESULT result) { return ErrorText(static_cast<DWORD>(result)); }

// A failed Result carrying the reason; its value stays default-constructed.
Result<SaveTarget> noSave(const std::string& why) {
  Result<SaveTarget> result;
  result.err = Error(why);
  return result;
}

// A string the web view hands out (CoTaskMemAlloc'd), as UTF-8.
std::string takeString(LPWSTR text) {
  std::string out = text ? Narrow(text) : std::string();
  // Freed whether or not it was null, since CoTaskMemFree ignores null, so each string
  // out-parameter can pass through here exactly once.
  CoTaskMemFree(text);
  return out;
}

// Only these two schemes go to the browser; any other address, such as file:, is stopped by the
// navigation handlers.
bool isWebAddress(const std::string& url) { return url.starts_with("http://") || url.starts_with("https://"); }

// A COM object for one of the web view's completion or event handler
// interfaces, around a function; reference-counted as COM wants it.
template <class Interface, const IID& Iid, class Method = decltype(&Interface::Invoke)>
class Handler;

// Matching Invoke's member-pointer type pulls out its parameter list, so Args are exactly that
// interface's Invoke parameters and fn_ must accept them.
template <class Interface, const IID& Iid, class... Args>
class Handler<Interface, Iid, HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> final : public Interface {
 public:
  explicit Handler(std::function<HRESULT(Args...)> fn) : fn_(std::move(fn)) {}

  // Answers only for IUnknown and Iid; each pointer handed out is counted, as COM requires.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, Iid)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The count is atomic, so AddRef and Release stay consistent whichever thread calls them.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    // The last release deletes the object; the private destructor means this is the only way it
    // ends.
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return fn_(args...); }

 private:
  ~Handler() = default;
  // Starts at 1 for its creator; makeHandler adopts that reference with Attach instead of adding a
  // second.
  std::atomic<ULONG> references_{1};
  std::function<HRESULT(Args...)> fn_;
};

// The returned ComPtr owns the only reference; a web view call that keeps the handler adds its
// own, so the handler lives as long as the view needs it.
template <class Interface, const IID& Iid, class Fn>
ComPtr<Interface> makeHandler(Fn fn) {
  ComPtr<Interface> handler;
  handler.Attach(new Handler<Interface, Iid>(std::move(fn)));
  return handler;
}

// The outer size of a window whose client area (the page) is width x height.
SIZE outerSize(int width, int height, DWORD style) {
  RECT rect{0, 0, width, height};
  // Grows the rectangle by the frame and caption of this style with no menu, so the page itself
  // gets the asked width and height.
  AdjustWindowRectEx(&rect, style, FALSE, 0);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

// Used both to size the window in outerSize and to create it, so the two agree on the frame.
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;

}  // namespace

// shared_from_this lets a running call keep Impl alive until its answer is posted, while
// weak_from_this lets the web view's handlers ignore events after Impl is gone.
struct WebView2Shell::Impl : std::enable_shared_from_this<Impl> {
  Impl(Registry& registry, EventBus& events, std::shared_ptr<webview2::Loader> loader, AssetLookup assets)
      : registry(registry), events(events), loader(std::move(loader)), assets(std::move(assets)) {}

  Registry& registry;
  EventBus& events;
  // Makes the WebView2 environment; Run refuses to start without one.
  const std::shared_ptr<webview2::Loader> loader;
  const AssetLookup assets;

  // The window's thread only.
  HWND window = nullptr;
  HBRUSH background = nullptr;
  // Opaque default; build replaces it with the options' colour before the web view is made.
  COREWEBVIEW2_COLOR backgroundColour{255, 27, 38, 54};
  ComPtr<ICoreWebView2Environment> environment;
  ComPtr<ICoreWebView2Controller> controller;
  ComPtr<ICoreWebView2> view;
  RunHooks hooks;
  // Limits domReady to the first completed navigation of each Run; Run resets it.
  bool domReadySent = false;
  // Checked by the completion handlers, saveDialog and WindowShow so that nothing new starts on a
  // window that is closing.
  bool quitting = false;
  Error failure;  // the web view could not be made: the run ends with it

  // Work for the window's thread, from any thread.
  webview2::WindowDispatcher gui;

  // The last position the window had, for callers after the window is gone.
  std::atomic<int> lastX{0}, lastY{0};

  // The window's thread only: the place and size given to the window to fit
  // the screen, until the user moves or resizes it.
  std::optional<WindowRect> fitted;

  // Lets Run wait for bound calls after the window closes; each Started is paired with the
  // Finished in that call's callback.
  RunningCalls calls;

  // Before the controller arrives and after closeWebView there is no view, so messages are
  // dropped; window's thread only.
  void post(const std::string& json) {
    if (view) view->PostWebMessageAsJson(Widen(json).c_str());
  }

  void quitLoop() {
    quitting = true;  // a quit before the loop runs must still count
    if (window) {
      DestroyWindow(window);  // WM_DESTROY ends the loop
    } else {
      // Without a window (build failed, or startup quit before it existed) the quit message is
      // posted directly; teardown removes it if the loop never ran.
      PostQuitMessage(0);
    }
  }

  // Overwrites failure, which Run returns; for example fail("controller", E_FAIL) makes Run return
  // "the web view could not be made: controller: " followed by the system's text for E_FAIL.
  void fail(const std::string& what, HRESULT result) {
    logging::Error("The web view could not be made", "step", what, "error", hresultText(result));
    failure = Error("the web view could not be made: " + what + ": " + hresultText(result));
    quitLoop();
  }

  // --- The page's messages -------------------------------------------------

  void onMessage(const std::string& text) {
    // The reader sorts the text into a call, an event or something dropped with a reason in
    // problem.
    PageMessage message = ReadPageMessage(text);
    switch (message.kind) {
      case PageMessage::Kind::Call:
        // A call without a method name is still answered under its id, with the reader's problem
        // as the error, so the page does not wait for an answer that never comes.
        if (message.method.empty()) {
          logging::Warn("Call from the page without a method name", "message", clip(text));
          post(webview2::AnswerMessage(message.id, CallResult{nullptr, message.problem}));
          return;
        }
        // id, method and args are moved, so message is not used after this.
        startCall(std::move(message.id), std::move(message.method), std::move(message.args));
        return;
      case PageMessage::Kind::Emit:
        // On the window's thread, in the order the page sent them; listeners
        // that ask the window something get their answer at once.
        logging::Debug("Event from the page", "name", message.name);
        events.Deliver(message.name, message.argument);
        return;
      case PageMessage::Kind::Dropped:
        logging::Warn(message.problem, "message", clip(text));
        return;
    }
  }

  // The callback runs on a registry worker; it builds the answer there and posts only the sending
  // to the window's thread. Finished comes after the Post, so once AwaitAll sees every call
  // finished, no callback is still about to post.
  void startCall(Json id, std::string method, Json args) {
    calls.Started();
    registry.CallAsync(method, std::move(args), [self = shared_from_this(), id, method](CallResult result) {
      logging::Debug("Call from the page answered", "method", method, "error", result.error.value_or(""));
      std::string answer = webview2::AnswerMessage(id, result);
      self->gui.Post([self, answer = std::move(answer)] { self->post(answer); });
      self->calls.Finished();
    });
  }

  // Backend event -> page. Events before the page's runtime is there are lost,
  // as they are for a browser page that has not subscribed yet.
  void sendEvent(const std::string& name, const std::string& encodedArgument) {
    // The message is built on the caller's thread; only PostWebMessageAsJson runs on the window's
    // thread.
    gui.Post([self = shared_from_this(), message = webview2::EventMessage(name, encodedArgument)] {
      self->post(message);
    });
  }

  // --- The window -----------------------------------------------------------

  WindowRect workAreaAt(int x, int y) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // An empty rectangle if the monitor cannot be read; FitWindowIntoWorkArea receives it as it
    // is.
    if (!GetMonitorInfoW(MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST), &info)) return {};
    const RECT& area = info.rcWork;
    return {area.left, area.top, area.right - area.left, area.bottom - area.top};
  }

  WindowRect windowRect() {
    RECT rect{};
    // The outer rectangle, frame included, which is what SetWindowPos and outerSize work with.
    GetWindowRect(window, &rect);
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
  }

  // Moves the window to x, y with its size, both made to fit the screen
  // there where they do not.
  void place(int x, int y) {
    const WindowRect now = windowRect();
    // Only the position changes; the window keeps its current outer size unless fitting has to
    // shrink it.
    const WindowRect asked{x, y, now.width, now.height};
    const WindowRect placed = FitWindowIntoWorkArea(asked, workAreaAt(x, y));
    // fitted is kept only when fitting changed the rectangle, so stillFitted reports a fit only
    // for windows that were actually adjusted.
    if (placed == asked) {
      fitted.reset();
    } else {
      logging::Info("The window is fitted into the screen", "asked",
                    std::to_string(asked.width) + "x" + std::to_string(asked.height) + " at " + std::to_string(x) +
                        "," + std::to_string(y),
                    "placed",
                    std::to_string(placed.width) + "x" + std::to_string(placed.height) + " at " +
                        std::to_string(placed.x) + "," + std::to_string(placed.y));
      fitted = placed;
    }
    // SWP_NOACTIVATE keeps a programmatic move from taking focus.
    SetWindowPos(window, nullptr, placed.x, placed.y, placed.width, placed.height, SWP_NOZORDER | SWP_NOACTIVATE);
    rememberPosition();
  }

  bool stillFitted() {
    // True only while the window is exactly where place put it. The first difference clears fitted
    // for good, so moving the window back later does not count.
    if (!fitted || !window) return false;
    if (windowRect() == *fitted) return true;
    fitted.reset();  // the user moved or resized it: from now on the window is the user's
    return false;
  }

  void rememberPosition() {
    if (!window || IsIconic(window)) return;  // a minimised window sits far off screen
    const WindowRect rect = windowRect();
    // Atomics, so WindowPosition can read them from any thread even after the window is gone.
    lastX = rect.x;
    lastY = rect.y;
  }

  void fitWebView() {
    // Sizes the web view to the client area; called on every WM_SIZE and once when set-up ends.
    if (!controller || !window) return;
    RECT client{};
    GetClientRect(window, &client);
    controller->put_Bounds(client);
  }

  static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE carries the Impl that build passed to CreateWindowExW; storing it lets later
    // messages find it. Messages before this one, and after WM_DESTROY clears it, go to
    // DefWindowProcW.
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
      case WM_SIZE:
        self->fitWebView();
        // The view is resized even when minimised, but a minimised window's position is not
        // remembered.
        if (wParam != SIZE_MINIMIZED) self->rememberPosition();
        return 0;
      case WM_MOVE:
        self->rememberPosition();
        return 0;
      case WM_ERASEBKGND: {
        RECT client{};
        GetClientRect(hwnd, &client);
        // Paints the options' colour, so the window shows it before the page draws anything;
        // returning 1 tells Windows the background is erased.
        FillRect(reinterpret_cast<HDC>(wParam), &client, self->background);
        return 1;
      }
      case WM_CLOSE:
        // Closing goes through quitLoop, so quitting is set before the window is destroyed.
        self->quitLoop();
        return 0;
      case WM_DESTROY:
        // The order matters: save the position while the window exists, close the view, detach
        // Impl so later messages fall to DefWindowProcW, and only then end the loop.
        self->rememberPosition();
        self->closeWebView();
        self->window = nullptr;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        PostQuitMessage(0);
        return 0;
      default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
  }

  Error build(const WindowOptions& options) {
    // Deleted by teardown; kept for WM_ERASEBKGND.
    background = CreateSolidBrush(RGB(options.red, options.green, options.blue));
    // The web view draws only opaque or fully transparent backgrounds.
    backgroundColour = {static_cast<BYTE>(options.alpha < 255 ? 0 : 255), options.red, options.green, options.blue};
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // The program's icon, where its resources hold one.
    windowClass.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    windowClass.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      return Error("the window class could not be registered: " + ErrorText(GetLastError()));
    }
    // Widths or heights below 1 fall back to a 1024 x 768 page area.
    const SIZE size = outerSize(options.width < 1 ? 1024 : options.width, options.height < 1 ? 768 : options.height,
                                kWindowStyle);
    window = CreateWindowExW(0, kWindowClass, Widen(options.title).c_str(), kWindowStyle, CW_USEDEFAULT,
                             CW_USEDEFAULT, size.cx, size.cy, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window) return Error("the window could not be made: " + ErrorText(GetLastError()));
    // Seeds lastX and lastY, so WindowPosition has a value even if the window never moves.
    rememberPosition();
    // A window started hidden stays hidden until WindowShow.
    if (!options.startHidden) ShowWindow(window, SW_SHOWNORMAL);
    return {};
  }

  // --- The web view ---------------------------------------------------------

  // Asks for the web view; it arrives through the message loop.
  void createWebView() {
    auto profile = platform::ResolveDataFile(kWebViewProfile);
    std::wstring dataFolder;
    if (profile.err) {
      // The loader's default folder beside the program then; the page
      // forgets its language between runs, nothing worse.
      logging::Warn("No data folder for the web view's storage", "error", profile.err);
    } else {
      // The profile path's parent becomes the web view's user data folder.
      dataFolder = profile.value.parent_path().wstring();
    }
    auto onEnvironment = makeHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                     IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [weak = weak_from_this()](HRESULT result, ICoreWebView2Environment* made) -> HRESULT {
          auto self = weak.lock();
          if (!self || self->quitting) return S_OK;
          if (FAILED(result) || !made) {
            // A success code without an environment still counts as a failure, reported as E_FAIL.
            self->fail("environment", FAILED(result) ? result : E_FAIL);
            return S_OK;
          }
          self->environment = made;
          self->createController();
          return S_OK;
        });
    const HRESULT result = loader->createEnvironment(nullptr, dataFolder.empty() ? nullptr : dataFolder.c_str(),
                                                     nullptr, onEnvironment.Get());
    // A failure to start is reported at once; on success the result arrives later through the
    // handler.
    if (FAILED(result)) fail("environment", result);
  }

  void createController() {
    auto onController = makeHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                    IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        [weak = weak_from_this()](HRESULT result, ICoreWebView2Controller* made) -> HRESULT {
          auto self = weak.lock();
          // A controller that arrives after the window is gone or the run is ending is closed
          // straight away instead of being kept.
          if (!self || self->quitting || !self->window) {
            if (made) made->Close();
            return S_OK;
          }
          if (FAILED(result) || !made) {
            self->fail("controller", FAILED(result) ? result : E_FAIL);
            return S_OK;
          }
          self->controller = made;
          // Any failed set-up step ends the run, with the step's HRESULT in the error.
          if (const HRESULT setUp = self->setUpView(); FAILED(setUp)) self->fail("set-up", setUp);
          return S_OK;
        });
    const HRESULT result = environment->CreateCoreWebView2Controller(window, onController.Get());
    if (FAILED(result)) fail("controller", result);
  }

  HRESULT setUpView() {
    HRESULT result = controller->get_CoreWebView2(&view);
    if (FAILED(result)) return result;

    ComPtr<ICoreWebView2Settings> settings;
    // Turns off the default context menus; if the settings cannot be read, set-up continues
    // anyway.
    if (SUCCEEDED(view->get_Settings(&settings))) settings->put_AreDefaultContextMenusEnabled(FALSE);
    ComPtr<ICoreWebView2Controller2> controller2;
    // Controller2 is optional; without it the web view keeps its own default background.
    if (SUCCEEDED(controller->QueryInterface(IID_ICoreWebView2Controller2,
                                             reinterpret_cast<void**>(controller2.GetAddressOf())))) {
      controller2->put_DefaultBackgroundColor(backgroundColour);
    }

    // One token serves every registration; no handler is removed on its own, so all of them stay
    // until the controller is closed.
    EventRegistrationToken token{};
    // Only requests on the page's own origin reach serve; every other request is left to the web
    // view.
    const std::wstring filter = Widen(std::string(webview2::kPageOrigin) + "/*");
    result = view->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    if (FAILED(result)) return result;
    auto weak = weak_from_this();
    result = view->add_WebResourceRequested(
        makeHandler<ICoreWebView2WebResourceRequestedEventHandler, IID_ICoreWebView2WebResourceRequestedEventHandler>(
            [weak](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
              if (auto self = weak.lock()) self->serve(args);
              return S_OK;
            })
            .Get(),
        &token);
    if (FAILED(result)) return result;
    result = view->add_WebMessageReceived(
        makeHandler<ICoreWebView2WebMessageReceivedEventHandler, IID_ICoreWebView2WebMessageReceivedEventHandler>(
            [weak](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
              if (auto self = weak.lock()) self->receive(args);
              return S_OK;
            })
            .Get(),
        &token);
    if (FAILED(result)) return result;
    result = view->add_NavigationStarting(
        makeHandler<ICoreWebView2NavigationStartingEventHandler, IID_ICoreWebView2NavigationStartingEventHandler>(
            [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
              LPWSTR uri = nullptr;
              args->get_Uri(&uri);
              const std::string url = takeString(uri);
              // The page's own addresses and about:blank load normally; every other navigation is
              // cancelled before the handler decides whether to open it outside.
              if (webview2::PagePath(url) || url == "about:blank") return S_OK;  // the page itself
              BOOL byUser = FALSE;
              args->get_IsUserInitiated(&byUser);
              args->put_Cancel(TRUE);
              // Web addresses belong in the browser, but only when the user
              // asked for them; a page that wanders off by itself is stopped.
              if (isWebAddress(url) && byUser) {
                logging::Info("Opening a link in the browser", "url", url);
                if (Error err = platform::OpenUrl(url)) logging::ErrorWithDetail("The browser could not be opened", err);
              } else {
                logging::Warn("Navigation away from the page stopped", "url", url);
              }
              return S_OK;
            })
            .Get(),
        &token);
    if (FAILED(result)) return result;
    result = view->add_NewWindowRequested(
        makeHandler<ICoreWebView2NewWindowRequestedEventHandler, IID_ICoreWebView2NewWindowRequestedEventHandler>(
            [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
              LPWSTR uri = nullptr;
              args->get_Uri(&uri);
              const std::string url = takeString(uri);
              args->put_Handled(TRUE);  // never a second web view
              // Unlike a navigation, any http or https new window goes to the browser, whether or
              // not the user started it.
              if (isWebAddress(url)) {
                logging::Info("Opening a link in the browser", "url", url);
                if (Error err = platform::OpenUrl(url)) logging::ErrorWithDetail("The browser could not be opened", err);
              } else {
                logging::Warn("New window stopped", "url", url);
              }
              return S_OK;
            })
            .Get(),
        &token);
    if (FAILED(result)) return result;
    result = view->add_NavigationCompleted(
        makeHandler<ICoreWebView2NavigationCompletedEventHandler, IID_ICoreWebView2NavigationCompletedEventHandler>(
            [weak](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) -> HRESULT {
              auto self = weak.lock();
              if (!self) return S_OK;
              BOOL success = FALSE;
              args->get_IsSuccess(&success);
              if (!success) logging::Error("The page could not be loaded");
              // The first completed navigation runs domReady whether or not it succeeded; later
              // ones, such as a reload, only log.
              if (self->domReadySent) return S_OK;
              self->domReadySent = true;
              logging::Info("The page has loaded");
              if (self->hooks.domReady) self->hooks.domReady();
              return S_OK;
            })
            .Get(),
        &token);
    if (FAILED(result)) return result;

    fitWebView();
    // Loads the root of the page's origin, which serve answers from the assets.
    return view->Navigate(Widen(std::string(webview2::kPageOrigin) + "/").c_str());
  }

  // A known path gets 200 with the asset's bytes and ResponseHeaders; no path, no lookup or an
  // unknown file gets 404.
  void serve(ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    LPWSTR uri = nullptr;
    if (FAILED(args->get_Request(&request)) || FAILED(request->get_Uri(&uri))) return;
    const std::string url = takeString(uri);
    const auto path = webview2::PagePath(url);
    const Asset* asset = path && assets ? assets(*path) : nullptr;
    ComPtr<ICoreWebView2WebResourceResponse> response;
    if (!asset) {
      logging::Warn("The page asked for a file that is not there", "url", url);
      environment->CreateWebResourceResponse(nullptr, 404, L"Not Found", L"", &response);
    } else {
      ComPtr<IStream> stream;
      // SHCreateMemStream copies the bytes into a new stream, and Attach takes its single
      // reference.
      stream.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(asset->data.data()),
                                      static_cast<UINT>(asset->data.size())));
      environment->CreateWebResourceResponse(stream.Get(), 200, L"OK",
                                             Widen(webview2::ResponseHeaders(*asset)).c_str(), &response);
    }
    // If the response could not be made, none is set and the web view handles the request itself.
    if (response) args->put_Response(response.Get());
  }

  void receive(ICoreWebView2WebMessageReceivedEventArgs* args) {
    LPWSTR source = nullptr;
    args->get_Source(&source);
    const std::string from = takeString(source);
    // Messages from any source that is not the program's own page are dropped.
    if (!webview2::PagePath(from)) {
      logging::Warn("Message from a page not the program's own dropped", "source", from);
      return;
    }
    LPWSTR text = nullptr;
    // Only string messages are accepted; TryGetWebMessageAsString fails when the page posted any
    // other JSON value.
    if (FAILED(args->TryGetWebMessageAsString(&text))) {
      logging::Warn("Message from the page that is not a string dropped");
      return;
    }
    onMessage(takeString(text));
  }

  void closeWebView() {
    // Safe to call twice (WM_DESTROY and then teardown): Close runs only while there is a
    // controller, and Reset on an empty pointer does nothing.
    if (controller) controller->Close();
    view.Reset();
    controller.Reset();
    environment.Reset();
  }

  // --- The save dialog ------------------------------------------------------

  Result<SaveTarget> saveDialog(const SaveDialogOptions& options) {
    // Also refuses while quitting, so no dialog opens on a window that is closing.
    if (!window || quitting) return noSave("the window is closed");
    ComPtr<IFileSaveDialog> dialog;
    HRESULT result = CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSaveDialog,
                                      reinterpret_cast<void**>(dialog.GetAddressOf()));
    if (FAILED(result)) return noSave("the save dialog could not be opened: " + hresultText(result));
    if (!options.Title.empty()) dialog->SetTitle(Widen(options.Title).c_str());
    if (!options.DefaultFilename.empty()) dialog->SetFileName(Widen(options.DefaultFilename).c_str());
    // The patterns already read as Windows writes them ("*.json;*.txt").
    std::vector<std::wstring> texts;
    texts.reserve(options.Filters.size() * 2);
    for (const FileFilter& f : options.Filters) {
      texts.push_back(Widen(f.DisplayName));
      texts.push_back(Widen(f.Pattern));
    }
    // specs point into texts, which stays unchanged and alive until SetFileTypes has run.
    std::vector<COMDLG_FILTERSPEC> specs;
    for (size_t i = 0; i < texts.size(); i += 2) specs.push_back({texts[i].c_str(), texts[i + 1].c_str()});
    if (!specs.empty()) {
      dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
      // The first filter's extension is added to a name typed without one.
      const std::string& first = options.Filters.front().Pattern;
      // Only a single plain pattern gives a default extension: "*.json" gives "json", while
      // "*.json;*.txt" or "*.*" give none.
      if (first.starts_with("*.") && first.find_first_of(";*", 2) == std::string::npos) {
        dialog->SetDefaultExtension(Widen(first.substr(2)).c_str());
      }
    }
    result = dialog->Show(window);  // modal: the message loop keeps running inside
    // Cancelling is not an error: the result is an empty SaveTarget and no error.
    if (result == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return {SaveTarget{}, {}};
    if (FAILED(result)) return noSave("the save dialog failed: " + hresultText(result));
    ComPtr<IShellItem> item;
    LPWSTR path = nullptr;
    if (FAILED(dialog->GetResult(&item)) || FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
      return noSave("the save dialog gave no file path");
    }
    return {SaveTarget{takeString(path)}, {}};
  }

  void teardown() {
    // Work still queued runs now, while the window exists, so nobody waits in vain.
    for (auto& task : gui.Close()) task();
    if (window) {
      rememberPosition();
      DestroyWindow(window);  // closes the web view, clears window
    }
    // Also covers a run where the window was never made or was already destroyed.
    closeWebView();
    gui.Settle();
    // The loop's end (or a quit before it ran) may have left its message.
    MSG message;
    while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    // The brush outlives the window, since WM_ERASEBKGND uses it until DestroyWindow.
    if (background) {
      DeleteObject(background);
      background = nullptr;
    }
  }
};

// Impl is shared from the start, so Run's handlers and the Window methods can take strong or weak
// pointers to it.
WebView2Shell::WebView2Shell(Registry& registry, EventBus& events, std::shared_ptr<webview2::Loader> loader,
                             AssetLookup assets)
    : impl_(std::make_shared<Impl>(registry, events, std::move(loader), std::move(assets))) {}

// A call still running after Run holds the shell's state alive itself.
WebView2Shell::~WebView2Shell() = default;

Error WebView2Shell::Run(const WindowOptions& options, const RunHooks& hooks) {
  Impl& self = *impl_;
  if (!self.loader) return Error("no WebView2 loader");
  // Apartment-threaded COM for this thread, as the web view and the file dialog need; every return
  // after this point calls CoUninitialize.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(com)) return Error("COM could not start: " + hresultText(com));
  // Open fails while the dispatcher is already open, which is reported as the window already being
  // open.
  if (!self.gui.Open()) {
    CoUninitialize();
    return Error("the window is already open");
  }
  // Per-run state is reset, so a second Run starts fresh.
  self.hooks = hooks;
  self.domReadySent = false;
  self.quitting = false;
  self.failure = {};
  if (Error err = self.build(options)) {
    self.teardown();
    CoUninitialize();
    return err;
  }
  // Weak, so a backend event that comes in after Impl is gone is dropped.
  const int sink = self.events.AddSink(
      [weak = std::weak_ptr<Impl>(impl_)](const std::string& name, const EventBus::Encoded& encoded) {
        if (auto s = weak.lock()) s->sendEvent(name, *encoded);
      });
  logging::Info("Window starting");
  if (hooks.startup) hooks.startup();
  // startup may have ended the run already.
  if (!self.quitting) {
    self.createWebView();
    MSG message;
    // GetMessageW returns 0 for WM_QUIT and -1 on error; both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  logging::Info("Window closed");

  // Removed before teardown, so no new backend events are queued while the window goes away.
  self.events.RemoveSink(sink);
  self.teardown();
  CoUninitialize();

  // Waits up to kCallDrainLimit after COM is gone; failure is returned either way, empty when the
  // run ended normally.
  self.calls.AwaitAll(kCallDrainLimit);
  return self.failure;
}

std::pair<int, int> WebView2Shell::WindowPosition() {
  // Read first, as the value returned when the work cannot run on the window's thread.
  const std::pair<int, int> last{impl_->lastX.load(), impl_->lastY.load()};
  return impl_->gui.Call<std::pair<int, int>>(
      [self = impl_, last]() -> std::pair<int, int> {
        // Once the window is gone, the last remembered position is returned; otherwise it is
        // refreshed from the live window.
        if (!self->window) return last;
        self->rememberPosition();
        return {self->lastX.load(), self->lastY.load()};
      },
      last);
}

void WebView2Shell::WindowSetPosition(int x, int y) {
  // Does not wait; the move happens when the window's thread gets to it, and nothing happens once
  // the window is gone.
  impl_->gui.Run([self = impl_, x, y] {
    if (self->window) self->place(x, y);
  });
}

bool WebView2Shell::WindowFittedToScreen() {
  // False when the work cannot run or when no fit is in force.
  return impl_->gui.Call<bool>([self = impl_] { return self->stillFitted(); }, false);
}

void WebView2Shell::WindowShow() {
  impl_->gui.Run([self = impl_] {
    if (!self->window || self->quitting) return;  // no flash of a closing window
    // SW_RESTORE brings a minimised window back; SetForegroundWindow then tries to bring it to the
    // front.
    ShowWindow(self->window, IsIconic(self->window) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(self->window);
  });
}

void WebView2Shell::WindowUnminimise() {
  impl_->gui.Run([self = impl_] {
    // Only a minimised window changes; a hidden one stays hidden.
    if (self->window && IsIconic(self->window)) ShowWindow(self->window, SW_RESTORE);
  });
}

Result<SaveTarget> WebView2Shell::SaveFileDialog(const SaveDialogOptions& options, const std::string&) {
  // The application writes the file itself once it has the path. On the
  // window's thread the dialog runs at once (modal, the loop runs inside it).
  return impl_->gui.Call<Result<SaveTarget>>([self = impl_, options] { return self->saveDialog(options); },
                                             noSave("the window is closed"));
}

void WebView2Shell::BrowserOpenURL(const std::string& url) {
  // Runs on the caller's thread without the dispatcher; a failure is only logged.
  if (Error err = platform::OpenUrl(url)) logging::ErrorWithDetail("The browser could not be opened", err);
}

void WebView2Shell::Quit() {
  // Queued like any other work, so quitLoop always runs on the window's thread.
  impl_->gui.Run([self = impl_] { self->quitLoop(); });
}

}  // namespace velvo::shell
