#include "shell/http/webShell.h"

#include <future>

#include <httplib.h>

#include <array>
#include <cstdint>
#include <random>

#include "base/jsonText.h"
#include "base/logging.h"
#include "platform/listenSocket.h"
#include "platform/process.h"
#include "shell/http/connectionPool.h"
#include "shell/http/pageFiles.h"
#include "shell/http/requestHandling.h"

namespace velvo::shell {
namespace {

// Connection threads at most (a page's event stream and its calls hold one
// each while their connections stay open); they are started as connections
// need them and end after this long without one.
constexpr size_t kConnectionThreads = 96;
constexpr std::chrono::seconds kIdleThreadTimeout{10};
// Each page holds one event stream, and a stream holds a connection thread
// for its whole life: beyond these, a stream is refused (503), so the calls
// always find threads.
constexpr size_t kMaxEventStreams = 16;

std::string randomToken() {
  // 256 bits from the system's entropy source.
  std::random_device entropy;
  std::string hex;
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 8; ++i) {
    const uint32_t word = entropy();
    for (int shift = 28; shift >= 0; shift -= 4) hex += kHex[(word >> shift) & 0xF];
  }
  return hex;
}

}  // namespace

WebShell::WebShell(Registry& registry, EventBus& events)
    : registry_(registry), events_(events), token_(randomToken()), server_(std::make_unique<httplib::Server>()) {
  sinkHandle_ = events_.AddSink(
      [this](const std::string& name, const EventBus::Encoded& encoded) { broadcast(name, *encoded); });
  // The page reports where its window is; that is the position we know.
  windowChanged_ = events_.On("windowChanged", [this](const Json& arg) {
    if (!arg.is_object()) return;
    std::lock_guard lock(mutex_);
    if (auto x = arg.find("x"); x != arg.end() && x->is_number()) lastX_ = static_cast<int>(x->get<double>());
    if (auto y = arg.find("y"); y != arg.end() && y->is_number()) lastY_ = static_cast<int>(y->get<double>());
  });
}

WebShell::~WebShell() {
  events_.RemoveSink(sinkHandle_);
  Quit();
}

void WebShell::broadcast(const std::string& name, const std::string& encoded) {
  // A line break in a name would forge fields of the event stream.
  if (name.find_first_of("\r\n") != std::string::npos) {
    logging::Warn("Event with a line break in its name dropped");
    return;
  }
  std::string text;
  text.reserve(name.size() + encoded.size() + 16);
  text.append("event: ").append(name).append("\ndata: ").append(encoded).append("\n\n");
  const auto frame = std::make_shared<const std::string>(std::move(text));
  std::lock_guard lock(mutex_);
  for (const auto& client : clients_) {
    {
      std::lock_guard clientLock(client->mutex);
      client->pending.push_back(frame);
    }
    client->wake.notify_one();
  }
}

std::pair<int, int> WebShell::WindowPosition() {
  std::lock_guard lock(mutex_);
  return {lastX_, lastY_};
}

Result<SaveTarget> WebShell::SaveFileDialog(const SaveDialogOptions& options, const std::string& content) {
  Json file = Json::object();
  file["name"] = options.DefaultFilename;
  file["content"] = content;
  events_.Emit("velvo:download", file);
  return {SaveTarget{.path = "", .downloadedByBrowser = true}, {}};
}

void WebShell::BrowserOpenURL(const std::string& url) {
  // The page runs in a browser already; a new tab there is what the user expects,
  // and the desktop's default browser is the next best thing.
  (void)platform::OpenUrl(url);
}

void WebShell::Quit() {
  {
    // Ordered after the listening socket's creation in Run (which another
    // thread did): stop closes that socket.
    std::lock_guard lock(mutex_);
  }
  server_->stop();
  std::lock_guard lock(mutex_);
  for (const auto& client : clients_) {
    {
      std::lock_guard clientLock(client->mutex);
      client->closed = true;
    }
    client->wake.notify_all();
  }
}

Error WebShell::Run(const std::string& listen, const RunHooks& hooks,
                    const std::function<void(const std::string&)>& ready) {
  const auto address = ParseListenAddress(listen);
  if (address.err) return address.err;
  const int port = bind(address.value);
  if (port <= 0) return Error("cannot listen on " + listen);
  { std::lock_guard lock(mutex_); }  // publishes the listening socket to Quit's thread
  const Access access = MakeAccess(address.value.host, port, token_);

  httplib::Server& svr = *server_;
  svr.set_pre_routing_handler([access](const httplib::Request& req, httplib::Response& res) {
    if (!Admit(access, req, res)) return httplib::Server::HandlerResponse::Handled;
    // The library compresses every answer a browser accepts compressed, with
    // brotli at its slowest setting: seconds for the page's script and for
    // every long camera list, on a connection within this machine. Answers
    // go out as they are. (The request is the library's own object.)
    const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
    return httplib::Server::HandlerResponse::Unhandled;
  });
  svr.Post(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    std::string body;
    if (ReadPostBody(reader, body, res)) HandlePost(registry_, events_, req.path, body, res);
  });
  svr.Get("/api/events", [this, hooks](const httplib::Request&, httplib::Response& res) { serveEvents(hooks, res); });
  svr.Get(R"(/(.*))", ServeAsset);

  if (hooks.startup) hooks.startup();
  if (ready) ready("http://" + access.authority + "/#token=" + token_);
  if (!svr.listen_after_bind()) return Error("the server stopped with an error");
  return {};
}

int WebShell::bind(const ListenAddress& address) {
  httplib::Server& svr = *server_;
  // Small answers go out at once; with Nagle's algorithm each call on a
  // kept-alive connection waited for the peer's delayed acknowledgement.
  svr.set_tcp_nodelay(true);
  // The library's own options let another program bind the same port (on
  // Windows any program) and take the page's requests, token and all.
  svr.set_socket_options(
      [](auto socket) { platform::SetListenSocketOptions(static_cast<std::uintptr_t>(socket)); });
  svr.set_payload_max_length(kMaxPostBodyBytes);
  // A connection holds its thread for as long as it is kept alive (each
  // page's event stream for its whole life), so there may be many for many
  // pages and busy clients; an idle connection lets go after 2 s, and its
  // thread ends after kIdleThreadTimeout.
  svr.new_task_queue = [] { return new ConnectionPool(kConnectionThreads, kIdleThreadTimeout); };
  svr.set_keep_alive_timeout(2);
  svr.set_keep_alive_max_count(100000);  // a busy page keeps its connection
  if (address.port == 0) return svr.bind_to_any_port(address.host);
  return svr.bind_to_port(address.host, address.port) ? address.port : -1;
}

void WebShell::serveEvents(const RunHooks& hooks, httplib::Response& res) {
  auto client = std::make_shared<EventClient>();
  bool first = false;
  {
    std::lock_guard lock(mutex_);
    if (clients_.size() >= kMaxEventStreams) {
      logging::Warn("Event stream refused: too many open", "streams", clients_.size());
      res.status = 503;
      res.set_content("too many event streams", "text/plain");
      return;
    }
    clients_.insert(client);
    first = !domReadyDone_;
    domReadyDone_ = true;
  }
  // The first page that connects counts as the document being ready.
  if (first && hooks.domReady) hooks.domReady();
  res.set_header("Cache-Control", "no-store");
  // Written as it comes, until the connection ends: no chunks, and no
  // compression (the library would compress every list the browser gets,
  // a whole list every few seconds, for a connection on this machine).
  res.set_content_provider(
      "text/event-stream",
      [client](size_t, httplib::DataSink& sink) {
        std::unique_lock lock(client->mutex);
        client->wake.wait_for(lock, std::chrono::seconds(15),
                              [&] { return client->closed || !client->pending.empty(); });
        if (client->closed) return false;
        if (client->pending.empty()) {
          lock.unlock();
          return sink.write(": keep-alive\n\n", 14);  // also notices a page that left
        }
        std::deque<std::shared_ptr<const std::string>> frames;
        frames.swap(client->pending);
        lock.unlock();
        for (const auto& f : frames) {
          if (!sink.write(f->data(), f->size())) return false;
        }
        return true;
      },
      [this, client](bool) {
        std::lock_guard lock(mutex_);
        clients_.erase(client);
      });
}

}  // namespace velvo::shell
