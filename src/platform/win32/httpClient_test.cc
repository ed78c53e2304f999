/*
 * Tests HttpGet against a loopback server where each path runs its own script, so each test can
 * check what arrived, how many connections a call opened and what the result reports.
 * ScriptedServer listens on a port the system picks. It serves connections one after another on
 * its own thread, records each request head and counts connections. response() and redirect()
 * build the replies. Scripts are registered with on() or answer() before the call they serve, and
 * the connection counter is read as a difference around each HttpGet.
 */
#include "platform/httpClient.h"

#include "platform/win32/win.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace velvo::platform {
namespace {

using namespace std::chrono_literals;
using Failure = HttpResult::Failure;

// An HTTP server on 127.0.0.1 that plays whatever a test needs, one
// connection at a time. Each path has its script: a function that gets the
// connection and the request's head and does what it likes with them.
class ScriptedServer {
 public:
  using Script = std::function<void(SOCKET client, const std::string& head)>;

  // Binding the zero-initialised address, whose port is 0, lets the system pick a free loopback
  // port; getsockname then reads the port back so url() can name it.
  ScriptedServer() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof addr;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      throw std::runtime_error("test server cannot listen");
    }
    port_ = ntohs(addr.sin_port);
    // The serving thread starts only after port_ is set, and it runs until the destructor wakes
    // and joins it.
    thread_ = std::thread([this] { serve(); });
  }

  ~ScriptedServer() {
    // stopping_ is set before the wake connection is made, so serve() sees it as soon as accept()
    // returns and leaves without counting or reading that connection.
    stopping_ = true;
    // accept() is woken by one last connection of our own.
    SOCKET wake = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port_);
    connect(wake, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // The listener is closed only after the thread has returned from serve().
    thread_.join();
    closesocket(wake);
    closesocket(listener_);
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  uint16_t port() const { return port_; }

  // A later script for the same path replaces the earlier one; the lock is needed because serve()
  // looks up scripts on its own thread.
  void on(const std::string& path, Script script) {
    std::lock_guard lock(mutex_);
    scripts_[path] = std::move(script);
  }
  // A fixed answer, then the connection is closed.
  void answer(const std::string& path, const std::string& response) {
    on(path, [response](SOCKET client, const std::string&) { sendAll(client, response); });
  }

  // Returns a copy taken under the lock: one head per served connection, in arrival order.
  std::vector<std::string> heads() const {
    std::lock_guard lock(mutex_);
    return heads_;
  }
  int connections() const { return connections_; }

  // send() may take only part of the data, so the loop resends the rest; it stops without a report
  // on an error or a closed connection.
  static void sendAll(SOCKET client, std::string_view data) {
    while (!data.empty()) {
      const int n = send(client, data.data(), static_cast<int>(data.size()), 0);
      if (n <= 0) return;
      data.remove_prefix(static_cast<size_t>(n));
    }
  }
  // Waits until the client gives up the connection.
  static void waitForClose(SOCKET client) {
    // Reads and discards until recv() returns 0 or an error, which holds the connection open for
    // as long as the client keeps it.
    char buf[256];
    while (recv(client, buf, sizeof buf, 0) > 0) {
    }
  }

 private:
  void serve() {
    for (;;) {
      SOCKET client = accept(listener_, nullptr, nullptr);
      if (stopping_) {
        if (client != INVALID_SOCKET) closesocket(client);
        return;
      }
      // A failed accept() that is not the shutdown is simply retried.
      if (client == INVALID_SOCKET) continue;
      // Counted before the head is read, so a connection that gets no reply still counts.
      ++connections_;
      std::string head;
      char buf[1024];
      // Reads until the blank line that ends the head; a client that closes early leaves a partial
      // head, and any bytes after the blank line that came in the same read stay in head.
      while (head.find("\r\n\r\n") == std::string::npos) {
        const int n = recv(client, buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, static_cast<size_t>(n));
      }
      Script script;
      {
        std::lock_guard lock(mutex_);
        heads_.push_back(head);
        // The path is the text between the first and second spaces of the request line; for "GET
        // /ok HTTP/1.1" that is "/ok", and a query string stays part of it.
        const size_t start = head.find(' ') + 1;
        const std::string path = head.substr(start, head.find(' ', start) - start);
        // The script is copied out so that it runs without the lock held.
        if (auto it = scripts_.find(path); it != scripts_.end()) script = it->second;
      }
      if (script) {
        script(client, head);
      } else {
        // A path with no script gets a 500 with an empty body.
        sendAll(client, "HTTP/1.1 500 No Script\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      }
      // Every connection ends from the server's side once the script returns, so a script that
      // writes nothing leaves the client with a closed connection.
      shutdown(client, SD_SEND);
      closesocket(client);
    }
  }

  SOCKET listener_ = INVALID_SOCKET;
  uint16_t port_ = 0;
  std::thread thread_;
  // Both counters are read on the test thread while serve() writes them, hence atomic.
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::map<std::string, Script> scripts_;
  std::vector<std::string> heads_;
};

// Content-Length always matches the body; each header in extra must end in its own CRLF, as
// redirect() supplies.
std::string response(const std::string& statusLine, const std::string& body, const std::string& extra = "") {
  return "HTTP/1.1 " + statusLine + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra +
         "Connection: close\r\n\r\n" + body;
}
std::string redirect(const std::string& location) {
  return response("302 Found", "", "Location: " + location + "\r\n");
}

TEST(WindowsHttpClient, AnswersAndRedirectsOverHttp) {
  ScriptedServer server;
  server.answer("/ok", response("200 OK", "hello"));
  server.answer("/missing", response("404 Not Found", "nope"));
  server.answer("/dir/ok", response("200 OK", "in the folder"));
  server.answer("/absolute", redirect(server.url("/ok")));
  server.answer("/rooted", redirect("/ok"));
  // Resolved against the folder of /dir/relative, so "ok" leads to /dir/ok.
  server.answer("/dir/relative", redirect("ok"));
  // Two hops, /twice to /rooted to /ok, so three connections.
  server.answer("/twice", redirect("/rooted"));
  // No Content-Length here: the body is what the chunks carry, "hello" and " world" joined.
  server.answer("/chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                            "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
  struct Case {
    const char* path;
    long status;
    const char* body;
    int requests;
  };
  const Case cases[] = {
      {"/ok", 200, "hello", 1},
      {"/missing", 404, "nope", 1},  // a status is an answer, not a failure
      {"/absolute", 200, "hello", 2},
      {"/rooted", 200, "hello", 2},
      {"/dir/relative", 200, "in the folder", 2},
      {"/twice", 200, "hello", 3},
      {"/chunked", 200, "hello world", 1},
  };
  for (const auto& c : cases) {
    const int before = server.connections();
    const HttpResult r = HttpGet(server.url(c.path));
    EXPECT_EQ(r.failure, Failure::None) << c.path << ": " << r.error.Message();
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_EQ(r.body, c.body) << c.path;
    // Each reply closes its connection, so each request, redirects included, is one new
    // connection.
    EXPECT_EQ(server.connections() - before, c.requests) << c.path;
  }
}

TEST(WindowsHttpClient, SendsTheGivenHeaders) {
  ScriptedServer server;
  server.answer("/deviceinfo/avatar", response("200 OK", "png"));
  const HttpResult r = HttpGet(server.url("/deviceinfo/avatar"), {{"Accept", "image/png"}, {"X-Probe", "1"}});
  ASSERT_EQ(r.failure, Failure::None) << r.error.Message();
  // A single head shows the GET was sent once, with no retry or redirect.
  ASSERT_EQ(server.heads().size(), 1u);
  const std::string head = server.heads()[0];
  EXPECT_TRUE(head.starts_with("GET /deviceinfo/avatar HTTP/1.1\r\n")) << head;
  EXPECT_NE(head.find("\r\nAccept: image/png\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nX-Probe: 1\r\n"), std::string::npos) << head;
}

// Only http is spoken: not for the request, not for a redirect. A refused
// redirect ends the exchange with the redirect's status, as curl does.
TEST(WindowsHttpClient, OtherSchemesAreRefusedBeforeAnythingIsSent) {
  ScriptedServer server;
  server.answer("/ok", response("200 OK", "hello"));
  const std::string https = "https://127.0.0.1:" + std::to_string(server.port()) + "/ok";
  for (const std::string& url : {https, std::string("ftp://127.0.0.1/x"), std::string("file:///c:/windows/win.ini"),
                                 std::string("127.0.0.1/deviceinfo"), std::string(""), std::string("http://"),
                                 std::string("HTTPS://127.0.0.1/")}) {
    const HttpResult r = HttpGet(url);
    EXPECT_EQ(r.failure, Failure::InvalidRequest) << '"' << url << "\": " << r.error.Message();
    EXPECT_TRUE(r.error);
  }
  // No connection at all shows that every refusal comes before anything is sent.
  EXPECT_EQ(server.connections(), 0);
}

TEST(WindowsHttpClient, RedirectsLeaveHttpNeverAndEndAfterTen) {
  ScriptedServer server;
  server.answer("/ok", response("200 OK", "hello"));
  server.answer("/to-https", redirect("https://127.0.0.1:" + std::to_string(server.port()) + "/ok"));
  server.answer("/to-ftp", response("301 Moved Permanently", "", "Location: ftp://127.0.0.1/ok\r\n"));
  // /loop points at itself: responses 1 to 10 are followed, and the 11th reaches the limit of ten
  // redirects and is refused with its 302, so 11 connections.
  server.answer("/loop", redirect("/loop"));
  struct Case {
    const char* path;
    long status;
    int requests;
  };
  const Case cases[] = {{"/to-https", 302, 1}, {"/to-ftp", 301, 1}, {"/loop", 302, 11}};
  for (const auto& c : cases) {
    const int before = server.connections();
    const HttpResult r = HttpGet(server.url(c.path));
    // A refused redirect is a Body failure, because its response had already begun.
    EXPECT_EQ(r.failure, Failure::Body) << c.path;
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_EQ(server.connections() - before, c.requests) << c.path;
    EXPECT_TRUE(r.body.empty()) << c.path;
  }
}

TEST(WindowsHttpClient, FailuresAreToldApart) {
  ScriptedServer server;
  server.on("/short", [](SOCKET client, const std::string&) {
    // Announces 100 bytes, sends 10 and closes: the read ends early and the announced length shows
    // the gap, a Body failure that keeps the status 200.
    ScriptedServer::sendAll(client, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n0123456789");
  });
  server.on("/stalled-body", [](SOCKET client, const std::string&) {
    // The same short body, but the connection stays open, so the 300 ms limit runs out after the
    // status had arrived: a Body failure.
    ScriptedServer::sendAll(client, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
    ScriptedServer::waitForClose(client);
  });
  // Never answers, so the limit runs out before any status: a Transport failure with status 0.
  server.on("/silent", [](SOCKET client, const std::string&) { ScriptedServer::waitForClose(client); });
  // An empty script makes serve() close the connection right after reading the head, so no
  // response ever starts.
  server.on("/hang-up", [](SOCKET, const std::string&) {});

  // A port where nothing listens: taken for a moment, then given back.
  SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof addr;
  bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
  closesocket(probe);
  const std::string refused = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/deviceinfo";

  struct Case {
    std::string url;
    Failure failure;
    long status;
  };
  const Case cases[] = {
      {server.url("/short"), Failure::Body, 200},
      {server.url("/stalled-body"), Failure::Body, 200},
      {server.url("/silent"), Failure::Transport, 0},
      {server.url("/hang-up"), Failure::Transport, 0},
      {refused, Failure::Transport, 0},
  };
  for (const auto& c : cases) {
    const HttpResult r = HttpGet(c.url, {}, 300ms);
    EXPECT_EQ(r.failure, c.failure) << c.url << ": " << r.error.Message();
    EXPECT_EQ(r.status, c.status) << c.url;
    // Every failure message begins with the address exactly as it was asked for.
    EXPECT_TRUE(r.error.Message().starts_with("Get \"" + c.url + "\": ")) << r.error.Message();
    EXPECT_TRUE(r.body.empty()) << c.url;
  }
}

}  // namespace
}  // namespace velvo::platform
