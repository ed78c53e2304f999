// A request to browser mode, as the server hands it to its handlers after
// parsing: method, path, query parameters, headers, body. The input is the
// request in HTTP's own layout, "METHOD PATH[?QUERY]", header lines
// "Name: value", an empty line, the body (line ends "\n" or "\r\n"; the
// query is taken as it stands, without percent-decoding).
//
// What must hold after any input: a request reaches a bound method or the
// page's event listeners only when its Host names the listening address and,
// for /api/, it carries the token (in the Authorization header, or in the
// query of the event stream); a refused request gets 403 or 401 and nothing
// else happens; a call is answered with exactly one of "result" and "error".
#include <cstddef>
#include <cstdint>

#include <httplib.h>

#include "fuzzSupport.h"
#include "shell/bridge.h"
#include "shell/http/requestHandling.h"

namespace {

using namespace velvo;
using shell::ArgType;
using shell::Json;

constexpr const char* kToken = "3f9c2a7d5e8b1c4f6a0d9e2b7c5f8a1d3e6b9c0f2a5d8e1b4c7f0a3d6e9b2c5f";
constexpr int kPort = 40615;

struct Bridge {
  shell::Registry registry;
  shell::EventBus events;
  int calls = 0;
  int deliveries = 0;
  shell::Subscription windowChanged;

  Bridge() {
    // Methods of every argument shape the page's interface has; each only counts.
    const auto counting = [this](const Json&) {
      ++calls;
      return shell::CallResult{nullptr, std::nullopt};
    };
    registry.Register("GetSettings", {}, counting);
    registry.Register("SetLanguage", {ArgType::String}, counting);
    registry.Register("SetFavoriteStatus", {ArgType::String, ArgType::Bool}, counting);
    registry.Register("AddCameraOverIP", {ArgType::String, ArgType::Bool}, counting);
    registry.Register("SetSearchInterval", {ArgType::Number}, counting);
    registry.Register("RemoveCameraList", {ArgType::Array}, counting);
    registry.Register("SetWindow", {ArgType::Object}, counting);
    registry.Register("Failing", {ArgType::Any}, [this](const Json&) -> shell::CallResult {
      ++calls;
      throw std::runtime_error("refused");
    });
    windowChanged = events.On("windowChanged", [this](const Json&) { ++deliveries; });
  }
};

void trimCr(std::string_view& line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
}

// The next line of `rest` (without its end), or the whole rest.
std::string_view nextLine(std::string_view& rest) {
  const size_t end = rest.find('\n');
  std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  trimCr(line);
  return line;
}

httplib::Request parse(std::string_view input) {
  httplib::Request req;
  std::string_view rest = input;
  const std::string_view requestLine = nextLine(rest);
  const size_t space = requestLine.find(' ');
  req.method = std::string(requestLine.substr(0, space));
  std::string_view target = space == std::string_view::npos ? std::string_view() : requestLine.substr(space + 1);
  const size_t question = target.find('?');
  req.path = std::string(target.substr(0, question));
  if (question != std::string_view::npos) {
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
      const size_t amp = query.find('&');
      const std::string_view pair = query.substr(0, amp);
      const size_t eq = pair.find('=');
      req.params.emplace(std::string(pair.substr(0, eq)),
                         eq == std::string_view::npos ? std::string() : std::string(pair.substr(eq + 1)));
      query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    }
  }
  while (!rest.empty()) {
    const std::string_view line = nextLine(rest);
    if (line.empty()) break;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    req.headers.emplace(std::string(line.substr(0, colon)), std::string(value));
  }
  req.body = std::string(rest);
  return req;
}

// The rule, said once more in its own words: what may pass.
bool mayPass(const httplib::Request& req) {
  const std::string host = req.get_header_value("Host");
  const std::string port = std::to_string(kPort);
  if (host != "127.0.0.1:" + port && host != "localhost:" + port) return false;
  if (!req.path.starts_with("/api/")) return true;
  const std::string auth = req.get_header_value("Authorization");
  if (auth == std::string("Bearer ") + kToken) return true;
  const bool noBearer = !auth.starts_with("Bearer ") || auth.size() == 7;
  return req.path == "/api/events" && noBearer && req.get_param_value("token") == kToken;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Bridge bridge;
  static const shell::Access access = shell::MakeAccess("127.0.0.1", kPort, kToken);
  bridge.calls = 0;
  bridge.deliveries = 0;

  const httplib::Request req = parse(std::string_view(reinterpret_cast<const char*>(data), size));
  httplib::Response res;
  const bool admitted = shell::Admit(access, req, res);
  FUZZ_CHECK(admitted == mayPass(req), req.method + " " + req.path + " Host=" + req.get_header_value("Host"));
  if (!admitted) {
    FUZZ_CHECK(res.status == 403 || res.status == 401, std::to_string(res.status));
    return 0;
  }
  // The server's routes: POST goes to the bridge; GET serves the page's
  // files or the event stream, which reach no bound method.
  if (req.method == "POST") shell::HandlePost(bridge.registry, bridge.events, req.path, req.body, res);

  FUZZ_CHECK(bridge.calls + bridge.deliveries <= 1, "one request, several calls");
  if (bridge.calls || bridge.deliveries) {
    FUZZ_CHECK(req.method == "POST", req.method);
    FUZZ_CHECK(req.get_header_value("Authorization") == std::string("Bearer ") + kToken,
               "a bound method was reached without the token in the header");
  }
  if (req.method == "POST" && req.path.starts_with("/api/call/") && res.status != 404) {
    const Json answer = Json::parse(res.body, nullptr, false);
    FUZZ_CHECK(answer.is_object() && answer.size() == 1 && (answer.contains("result") || answer.contains("error")),
               res.body);
  }
  return 0;
}
