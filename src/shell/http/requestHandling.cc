/*
 * Implements browser mode's request rules without a server: parsing "HOST:PORT", admitting a
 * request by its Host header and token, reading a POST body up to a cap, and the two POST routes.
 * A call goes to the registry and this thread blocks on a promise until the answer comes. An event
 * hands its first argument to the event bus.
 */
#include "shell/http/requestHandling.h"

#include <future>

#include <httplib.h>

#include <regex>

#include "base/jsonText.h"

namespace velvo::shell {
namespace {

// Every byte pair is compared, so the running time depends only on the length, not on where the
// strings first differ.
bool constantTimeEquals(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

void answer(httplib::Response& res, const CallResult& r) {
  Json body = Json::object();
  if (r.error) {
    body["error"] = *r.error;
  } else {
    body["result"] = r.result;
  }
  res.set_content(jsontext::Encode(body), "application/json");
}

const std::regex& callRoute() {
  // regex_match needs the whole path to match, so "/api/call/Set-Language" and
  // "/api/call/SetLanguage/x" both fail.
  static const std::regex route(R"(/api/call/([A-Za-z0-9_]+))");
  return route;
}

const std::regex& emitRoute() {
  // An event's name may hold any characters but a slash.
  static const std::regex route(R"(/api/emit/([^/]+))");
  return route;
}

}  // namespace

Result<ListenAddress> ParseListenAddress(const std::string& listen) {
  const Error wrong("listen address must be HOST:PORT: " + listen);
  // The last colon splits, so "[::1]:65535" gives host "[::1]"; a colon at position 0 (":80")
  // leaves no host.
  const auto colon = listen.rfind(':');
  if (colon == std::string::npos || colon == 0) return {{}, wrong};
  const std::string digits = listen.substr(colon + 1);
  // At most five digits keeps std::stoi within int; signs, spaces and letters are refused before
  // it runs.
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) {
    return {{}, wrong};
  }
  const int port = std::stoi(digits);
  if (port > 65535) return {{}, wrong};
  return {ListenAddress{.host = listen.substr(0, colon), .port = port}, {}};
}

Access MakeAccess(const std::string& host, int port, std::string token) {
  return Access{.authority = host + ":" + std::to_string(port),
                .acceptLocalhost = host == "127.0.0.1",
                .localAuthority = "localhost:" + std::to_string(port),
                .token = std::move(token)};
}

bool Admit(const Access& access, const httplib::Request& req, httplib::Response& res) {
  const std::string hostHeader = req.get_header_value("Host");
  // A missing Host header reads as an empty string, which never equals the authority.
  if (hostHeader != access.authority && !(access.acceptLocalhost && hostHeader == access.localAuthority)) {
    res.status = 403;
    res.set_content("forbidden host", "text/plain");
    return false;
  }
  if (req.path.rfind("/api/", 0) == 0) {
    std::string presented;
    const std::string auth = req.get_header_value("Authorization");
    // 7 is the length of "Bearer ", so "Bearer " alone leaves the presented token empty.
    if (auth.rfind("Bearer ", 0) == 0) presented = auth.substr(7);
    // The query parameter is consulted only for "/api/events", and only when the header supplied
    // nothing.
    if (presented.empty() && req.path == "/api/events") presented = req.get_param_value("token");
    if (!constantTimeEquals(presented, access.token)) {
      res.status = 401;
      res.set_content("missing or wrong token", "text/plain");
      return false;
    }
  }
  return true;
}

bool ReadPostBody(const httplib::ContentReader& reader, std::string& body, httplib::Response& res) {
  bool tooLarge = false;
  // The server refuses a declared length beyond the cap itself (413, unread);
  // a chunked body, or one without a length, is counted here as it arrives.
  const bool read = reader([&](const char* data, size_t length) {
    // Written as a subtraction so the sum cannot overflow; body.size() never exceeds the cap.
    // Example: with 8 MiB kept, a 1-byte piece gives 1 > 0, so it is refused.
    if (length > kMaxPostBodyBytes - body.size()) {
      tooLarge = true;
      return false;
    }
    body.append(data, length);
    return true;
  });
  if (read && !tooLarge) return true;
  body.clear();
  // A 413 the server set already is kept; any other failed read is a body that broke off (400).
  res.status = tooLarge || res.status == 413 ? 413 : 400;
  return false;
}

void HandlePost(Registry& registry, EventBus& events, const std::string& path, const std::string& body,
                httplib::Response& res) {
  std::smatch match;
  const bool call = std::regex_match(path, match, callRoute());
  if (!call && !std::regex_match(path, match, emitRoute())) {
    res.status = 404;
    return;
  }
  // Depth is checked before parsing, so a deep body never reaches the parser; an event gets a bare
  // 400, while a call also gets an error body.
  if (NestsDeeperThan(body, kMaxArgumentDepth)) {
    res.status = 400;
    if (call) {
      answer(res, CallResult{nullptr, "arguments nest deeper than " + std::to_string(kMaxArgumentDepth) + " levels"});
    }
    return;
  }
  // With exceptions off, malformed JSON gives a discarded value instead of throwing.
  Json args = Json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (call) {
    // A body that is not JSON keeps the default status and carries the error in the JSON answer.
    if (args.is_discarded()) return answer(res, CallResult{nullptr, "arguments are not JSON"});
    std::promise<CallResult> result;
    auto future = result.get_future();
    // The callback captures the local promise by reference; future.get blocks until the callback
    // sets it.
    registry.CallAsync(match[1], std::move(args), [&result](CallResult r) { result.set_value(std::move(r)); });
    answer(res, future.get());
    return;
  }
  if (!args.is_array()) {
    res.status = 400;
    return;
  }
  // An empty array delivers null; elements after the first are not delivered.
  events.Deliver(match[1], args.empty() ? Json(nullptr) : std::move(args[0]));
  res.status = 204;
}

}  // namespace velvo::shell
