// Browser mode's listen address, access rule, POST routes and page files
// without a server.
#include "shell/http/requestHandling.h"

#include <httplib.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/http/pageFiles.h"

namespace velvo::shell {
namespace {

// 64 characters; only whether the presented token matches it matters.
const std::string kToken(64, 'c');

// Builds a request as the server would hand it over, without a socket.
httplib::Request request(std::string method, std::string path, httplib::Headers headers,
                         httplib::Params params = {}, std::string body = "") {
  httplib::Request req;
  req.method = std::move(method);
  req.path = std::move(path);
  req.headers = std::move(headers);
  req.params = std::move(params);
  req.body = std::move(body);
  return req;
}

TEST(BrowserModeListen, HostColonPortOnly) {
  // Port 0 and a bracketed IPv6 host are both accepted.
  const std::pair<const char*, int> good[] = {{"127.0.0.1:0", 0}, {"127.0.0.1:8080", 8080}, {"[::1]:65535", 65535}};
  for (const auto& [text, port] : good) {
    const auto parsed = ParseListenAddress(text);
    ASSERT_FALSE(parsed.err) << text;
    EXPECT_EQ(parsed.value.port, port) << text;
  }
  EXPECT_EQ(ParseListenAddress("[::1]:1").value.host, "[::1]");
  // Each refused for its own reason: no colon, empty port, empty host, above 65535, trailing
  // letter, sign, space, more than five digits.
  for (const char* bad : {"127.0.0.1", "127.0.0.1:", ":80", "127.0.0.1:65536", "127.0.0.1:8080x", "127.0.0.1:-1",
                          "127.0.0.1: 80", "127.0.0.1:999999999999"}) {
    EXPECT_TRUE(ParseListenAddress(bad).err) << bad;
  }
}

TEST(BrowserModeAssets, PageWithItsPolicyFilesWithTheirTypes) {
  httplib::Response page;
  ServeAsset(request("GET", "/", {}), page);
  // -1 is httplib's unset status, which the server sends as 200.
  EXPECT_EQ(page.status, -1) << "not set: 200";
  EXPECT_TRUE(page.get_header_value("Content-Type").starts_with("text/html"));
  EXPECT_NE(page.get_header_value("Content-Security-Policy").find("script-src 'self'"), std::string::npos);

  httplib::Response runtime;
  ServeAsset(request("GET", "/velvo-runtime.js", {}), runtime);
  EXPECT_TRUE(runtime.get_header_value("Content-Type").starts_with("text/javascript") ||
              runtime.get_header_value("Content-Type").starts_with("application/javascript"));
  EXPECT_EQ(runtime.get_header_value("X-Content-Type-Options"), "nosniff");
  // JavaScript is not a document, so it carries no policy.
  EXPECT_FALSE(runtime.has_header("Content-Security-Policy"));

  // The path goes to the lookup as it stands, with no normalization, and each of these is expected
  // to be not found.
  for (const char* missing : {"/nothing.js", "/../index.html", "/api/other"}) {
    httplib::Response res;
    ServeAsset(request("GET", missing, {}), res);
    EXPECT_EQ(res.status, 404) << missing;
  }
}

TEST(BrowserModeAccess, HostAndTokenDecide) {
  // Same port and token; only the loopback host also admits "localhost:4000".
  const Access loopback = MakeAccess("127.0.0.1", 4000, kToken);
  const Access other = MakeAccess("10.0.0.1", 4000, kToken);
  const std::string bearer = "Bearer " + kToken;
  struct Case {
    const Access& access;
    httplib::Request req;
    int status;  // 0: admitted
  } cases[] = {
      {loopback, request("GET", "/", {{"Host", "127.0.0.1:4000"}}), 0},
      {loopback, request("GET", "/", {{"Host", "localhost:4000"}}), 0},
      {other, request("GET", "/", {{"Host", "localhost:4000"}}), 403},
      {other, request("GET", "/", {{"Host", "10.0.0.1:4000"}}), 0},
      {loopback, request("GET", "/", {}), 403},
      {loopback, request("GET", "/", {{"Host", "127.0.0.1:4001"}}), 403},
      {loopback, request("GET", "/", {{"Host", "evil.example:4000"}}), 403},
      {loopback, request("POST", "/api/call/X", {{"Host", "127.0.0.1:4000"}, {"Authorization", bearer}}), 0},
      {loopback, request("POST", "/api/call/X", {{"Host", "evil.example"}, {"Authorization", bearer}}), 403},
      {loopback, request("POST", "/api/call/X", {{"Host", "127.0.0.1:4000"}}), 401},
      {loopback, request("POST", "/api/call/X", {{"Host", "127.0.0.1:4000"}, {"Authorization", "Bearer "}}), 401},
      {loopback, request("POST", "/api/call/X", {{"Host", "127.0.0.1:4000"}, {"Authorization", kToken}}), 401},
      {loopback,
       request("POST", "/api/call/X", {{"Host", "127.0.0.1:4000"}, {"Authorization", bearer + "0"}}), 401},
      // The query may carry the token for the event stream only.
      {loopback, request("GET", "/api/events", {{"Host", "127.0.0.1:4000"}}, {{"token", kToken}}), 0},
      {loopback, request("POST", "/api/call/X", {{"Host", "127.0.0.1:4000"}}, {{"token", kToken}}), 401},
      {loopback, request("GET", "/api/events", {{"Host", "127.0.0.1:4000"}}, {{"token", "x"}}), 401},
  };
  // Admit sets no status when it admits, so 0 stands for admission in the table.
  for (const auto& c : cases) {
    httplib::Response res;
    const bool admitted = Admit(c.access, c.req, res);
    EXPECT_EQ(admitted ? 0 : res.status, c.status)
        << c.req.method << " " << c.req.path << " Host=" << c.req.get_header_value("Host");
  }
}

TEST(BrowserModeRoutes, CallsAndEventsReachTheBridgeOnlyOnTheirPaths) {
  Registry registry;
  EventBus events;
  int calls = 0, delivered = 0;
  // The handler echoes its first argument back as the result.
  registry.Register("SetLanguage", {ArgType::String}, [&](const Json& a) {
    ++calls;
    return CallResult{a[0], std::nullopt};
  });
  Subscription sub = events.On("windowChanged", [&](const Json&) { ++delivered; });

  const auto post = [&](const std::string& path, const std::string& body) {
    httplib::Response res;
    HandlePost(registry, events, path, body, res);
    return std::make_pair(res.status, res.body);
  };
  // The echoed "de" comes back wrapped as the result.
  EXPECT_EQ(post("/api/call/SetLanguage", R"(["de"])").second, R"({"result":"de"})");
  EXPECT_EQ(post("/api/call/SetLanguage", "[").second, R"({"error":"arguments are not JSON"})");
  // The registry's type check answers before the handler runs, so calls stays at one.
  EXPECT_EQ(post("/api/call/SetLanguage", "[1]").second,
            R"({"error":"argument 1 of method 'SetLanguage' must be a string"})");
  // Both paths fail the route pattern and reach neither the registry nor the bus.
  EXPECT_EQ(post("/api/call/SetLanguage/x", R"(["de"])").first, 404);
  EXPECT_EQ(post("/api/call/Set-Language", R"(["de"])").first, 404);
  EXPECT_EQ(post("/api/emit/windowChanged", R"([{"x":1}])").first, 204);
  // An event's arguments must be an array; a bare object is refused.
  EXPECT_EQ(post("/api/emit/windowChanged", R"({"x":1})").first, 400);
  EXPECT_EQ(post("/other", "[]").first, 404);
  // Of all the posts above, only the first reached the handler and only the first emit was
  // delivered.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(delivered, 1);
}

// A body is kept up to the cap, however it arrives (a declared length beyond
// the cap the server refuses before reading: 413 is set already).
TEST(BrowserModeRoutes, BodiesAreKeptUpToTheCap) {
  const struct {
    const char* what;
    std::vector<size_t> pieces;  // sizes as they arrive
    bool arrives;                // the server's reading ends well
    int presetStatus;
    int status;  // -1: accepted
  } cases[] = {
      {"small", {2}, true, -1, -1},
      {"exactly the cap, in pieces", std::vector<size_t>(8, 1 << 20), true, -1, -1},
      {"one byte beyond, in the last piece", {8 << 20, 1}, true, -1, 413},
      {"far beyond, in pieces", std::vector<size_t>(20, 1 << 20), true, -1, 413},
      {"broken off", {100}, false, -1, 400},
      {"declared beyond the cap", {}, false, 413, 413},
  };
  for (const auto& c : cases) {
    size_t offered = 0;
    // Feeds the pieces in order, stops when the receiver refuses one, and reports the case's
    // outcome.
    const httplib::ContentReader reader(
        [&](const httplib::ContentReceiver& receive) {
          for (size_t size : c.pieces) {
            const std::string data(size, 'x');
            offered += size;
            if (!receive(data.data(), data.size())) return false;
          }
          return c.arrives;
        },
        [](const httplib::MultipartContentHeader&, const httplib::ContentReceiver&) { return false; });
    httplib::Response res;
    res.status = c.presetStatus;
    std::string body;
    const bool kept = ReadPostBody(reader, body, res);
    EXPECT_EQ(kept, c.status == -1) << c.what;
    EXPECT_EQ(res.status, c.status) << c.what;
    EXPECT_EQ(body.size(), kept ? offered : 0) << c.what;
    const size_t largest = c.pieces.empty() ? 0 : *std::max_element(c.pieces.begin(), c.pieces.end());
    // Reading stops at the piece that crossed the cap, so at most that piece lies beyond it.
    EXPECT_LE(offered, kMaxPostBodyBytes + largest) << c.what << ": reading stops at the cap";
  }
}

// Deeply nested arguments are refused before they are parsed, on every
// route, and nothing reaches the bridge; up to the limit they pass.
TEST(BrowserModeRoutes, ArgumentsNestedTooDeeplyAreRefused) {
  Registry registry;
  EventBus events;
  int calls = 0, delivered = 0;
  registry.Register("SendError", {ArgType::Any}, [&](const Json&) {
    ++calls;
    return CallResult{nullptr, std::nullopt};
  });
  Subscription sub = events.On("windowChanged", [&](const Json&) { ++delivered; });
  // The argument list holds one value nested `depth - 1` deep: `depth` levels in all.
  const auto body = [](size_t depth) { return "[" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "]"; };
  const struct {
    const char* path;
    size_t depth;
    int status;  // -1: not set, 200
  } cases[] = {
      {"/api/call/SendError", 2, -1},       {"/api/call/SendError", kMaxArgumentDepth, -1},
      {"/api/call/SendError", kMaxArgumentDepth + 1, 400}, {"/api/call/SendError", 60000, 400},
      {"/api/emit/windowChanged", 2, 204},  {"/api/emit/windowChanged", kMaxArgumentDepth, 204},
      {"/api/emit/windowChanged", kMaxArgumentDepth + 1, 400}, {"/api/emit/windowChanged", 60000, 400},
  };
  int wantCalls = 0, wantDelivered = 0;
  for (const auto& c : cases) {
    httplib::Response res;
    HandlePost(registry, events, c.path, body(c.depth), res);
    EXPECT_EQ(res.status, c.status) << c.path << " depth " << c.depth;
    const bool call = std::string(c.path).starts_with("/api/call/");
    if (c.status == 400 && call) {
      // The message spells the limit out, which the test expects to be 64.
      EXPECT_EQ(res.body, R"({"error":"arguments nest deeper than 64 levels"})");
    }
    // Every case not refused reaches the bridge, as a call or as a delivered event.
    if (c.status != 400) ++(call ? wantCalls : wantDelivered);
  }
  EXPECT_EQ(calls, wantCalls);
  EXPECT_EQ(delivered, wantDelivered);
}

}  // namespace
}  // namespace velvo::shell
