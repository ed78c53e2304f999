// What browser mode does with a request, apart from the server that carries
// it: the access rule every request passes first, and the bridge's POST
// routes. The server's handlers call these, and so can a test or a fuzzer
// that builds requests without a socket.
//
// Thread safety: the functions keep no state of their own; the registry and
// the event bus carry their own guarantees.
#pragma once

#include <string>

#include "backend/errors/errors.h"
#include "shell/bridge.h"

namespace httplib {
struct Request;
struct Response;
class ContentReader;
}  // namespace httplib

namespace velvo::shell {

// Where to listen: "HOST:PORT", the port 0 (any free one) to 65535.
struct ListenAddress {
  std::string host;
  int port = 0;
};
Result<ListenAddress> ParseListenAddress(const std::string& listen);

// Who may use the server.
struct Access {
  std::string authority;        // "host:port" as listened on
  bool acceptLocalhost = false;  // "localhost:port" too (when listening on 127.0.0.1)
  std::string localAuthority;   // "localhost:port"
  std::string token;
};

Access MakeAccess(const std::string& host, int port, std::string token);

// Checked before any route. A Host header that does not name the listening
// address is refused (403), so a page of another site cannot reach the
// server through a rebound DNS name; an /api/ request without the token is
// refused (401). True when the request may go on to its route.
bool Admit(const Access& access, const httplib::Request& req, httplib::Response& res);

// The largest body a POST may carry (the page's largest is an imported
// settings file); a larger one is refused (413) and not kept.
inline constexpr size_t kMaxPostBodyBytes = 8 << 20;

// A POST's body as it arrives, kept up to kMaxPostBodyBytes. An answer to
// `res` (413, or 400 for a body that broke off) and false when it cannot be had.
bool ReadPostBody(const httplib::ContentReader& reader, std::string& body, httplib::Response& res);

// A POST that passed Admit: a bound method's call (/api/call/<Method>) or an
// event from the page (/api/emit/<name>); any other path is not found (404).
// Arguments nested deeper than kMaxArgumentDepth are refused (400) before they
// are parsed. The call runs on the registry's workers; this thread waits for
// its answer.
void HandlePost(Registry& registry, EventBus& events, const std::string& path, const std::string& body,
                httplib::Response& res);

}  // namespace velvo::shell
