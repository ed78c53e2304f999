#include "platform/httpClient.h"

#include "platform/win32/win.h"

#include <winhttp.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <memory>
#include <optional>

namespace velvo::platform {
namespace {

using Clock = std::chrono::steady_clock;
using Failure = HttpResult::Failure;

constexpr int kMaxRedirects = 10;

struct InternetCloser {
  void operator()(HINTERNET h) const {
    if (h) WinHttpCloseHandle(h);
  }
};
using Internet = std::unique_ptr<void, InternetCloser>;

std::string winhttpError(DWORD code) { return win32::ErrorText(code, L"winhttp.dll"); }

// The scheme of a URL, lower-cased; nullopt when the text has none.
std::optional<std::string> schemeOf(std::string_view url) {
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) {
    return std::nullopt;
  }
  std::string scheme;
  for (char c : url.substr(0, colon)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
    scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return scheme;
}

// Where one request goes: host, port, and the path with its query.
struct Target {
  std::wstring host;
  INTERNET_PORT port = INTERNET_DEFAULT_HTTP_PORT;
  std::wstring path;
};

// Splits an absolute http URL; the error text when it is none.
std::optional<std::string> crack(const std::string& url, Target& out) {
  // The fragment is the browser's; it is never sent.
  const std::wstring wide = win32::Widen(url.substr(0, url.find('#')));
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts)) {
    return winhttpError(GetLastError());
  }
  if (parts.nScheme != INTERNET_SCHEME_HTTP) return std::string("unsupported protocol scheme");
  if (parts.dwHostNameLength == 0) return std::string("no host in the address");
  out.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  out.port = parts.nPort;
  out.path.assign(parts.lpszUrlPath ? parts.lpszUrlPath : L"", parts.dwUrlPathLength);
  out.path.append(parts.lpszExtraInfo ? parts.lpszExtraInfo : L"", parts.dwExtraInfoLength);
  if (out.path.empty() || out.path[0] != L'/') out.path.insert(out.path.begin(), L'/');
  return std::nullopt;
}

// A Location header against the address that gave it: absolute, relative to
// the scheme ("//host/..."), to the host ("/...") or to the current folder.
std::string resolveLocation(const std::string& base, const std::string& location) {
  if (schemeOf(location)) return location;
  const size_t authority = base.find("//");
  const size_t pathStart = authority == std::string::npos ? std::string::npos : base.find('/', authority + 2);
  const std::string origin = pathStart == std::string::npos ? base.substr(0, base.find_first_of("?#"))
                                                             : base.substr(0, pathStart);
  if (location.starts_with("//")) return base.substr(0, base.find(':') + 1) + location;
  if (location.starts_with("/")) return origin + location;
  std::string path = pathStart == std::string::npos ? "/" : base.substr(pathStart);
  path = path.substr(0, path.find_first_of("?#"));
  return origin + path.substr(0, path.rfind('/') + 1) + location;
}

std::optional<std::wstring> queryHeader(HINTERNET request, DWORD which) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
  std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  value.resize(size / sizeof(wchar_t));
  return value;
}

bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One GET's frame: the address asked for (it names every failure), the one
// time limit for the whole exchange, and what is left of it.
class Get {
 public:
  Get(std::string_view url, std::chrono::milliseconds limit)
      : original(url), limit_(limit), deadline_(Clock::now() + limit) {}

  HttpResult fail(Failure failure, const std::string& text) const {
    return HttpResult{.failure = failure, .error = Error("Get \"" + original + "\": " + text)};
  }
  HttpResult timedOut(bool responded) const {
    return fail(responded ? Failure::Body : Failure::Transport,
                "time limit of " + std::to_string(limit_.count()) + " ms exceeded");
  }
  int remaining() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
  }
  // Each step of the request gets what is left of the limit.
  void limitSteps(HINTERNET request) const {
    const int ms = std::max(remaining(), 1);
    WinHttpSetTimeouts(request, ms, ms, ms, ms);
    DWORD responseMs = static_cast<DWORD>(ms);
    WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseMs, sizeof responseMs);
  }

  const std::string original;

 private:
  const std::chrono::milliseconds limit_;
  const Clock::time_point deadline_;
};

HttpResult invalidRequest(std::string text) {
  return HttpResult{.failure = Failure::InvalidRequest, .error = Error(std::move(text))};
}

// Refuses what is no plain http URL before anything is sent; else `target`
// is where the request goes.
std::optional<HttpResult> checkUrl(const std::string& url, Target& target) {
  const auto scheme = schemeOf(url);
  if (!scheme) return invalidRequest("parse \"" + url + "\": missing protocol scheme");
  if (*scheme != "http") return invalidRequest("unsupported protocol scheme in \"" + url + "\"");
  if (auto bad = crack(url, target)) return invalidRequest("parse \"" + url + "\": " + *bad);
  return std::nullopt;
}

// One request to `target`, up to its response's status; the open request
// stays in `request` for the headers and the body.
HttpResult exchange(const Get& get, HINTERNET session, const Target& target, const std::wstring& headerText,
                    Internet& request) {
  if (get.remaining() == 0) return get.timedOut(false);
  Internet connection(WinHttpConnect(session, target.host.c_str(), target.port, 0));
  if (!connection) return get.fail(Failure::Transport, winhttpError(GetLastError()));
  request.reset(WinHttpOpenRequest(connection.get(), L"GET", target.path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                   WINHTTP_DEFAULT_ACCEPT_TYPES, 0));
  if (!request) return get.fail(Failure::Transport, winhttpError(GetLastError()));
  // WinHTTP's own following knows no "http only" (its policies allow
  // http->https), so it is switched off and HttpGet follows redirects itself.
  DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never)) {
    return get.fail(Failure::InvalidRequest, "cannot switch off redirects: " + winhttpError(GetLastError()));
  }
  get.limitSteps(request.get());
  bool answered = WinHttpSendRequest(request.get(),
                                     headerText.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headerText.c_str(),
                                     static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0, 0);
  if (answered) {
    if (get.remaining() == 0) return get.timedOut(false);
    get.limitSteps(request.get());
    answered = WinHttpReceiveResponse(request.get(), nullptr);
  }
  if (!answered) {
    const DWORD code = GetLastError();
    if (code == ERROR_WINHTTP_TIMEOUT) return get.timedOut(false);
    return get.fail(Failure::Transport, winhttpError(code));
  }
  DWORD status = 0, size = sizeof status;
  if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    return get.fail(Failure::Transport, "no status in the response: " + winhttpError(GetLastError()));
  }
  return HttpResult{.status = static_cast<long>(status)};
}

// The body, whole or not at all: a read that fails or ends early fails it,
// and so does one that grows past `maxBody`.
HttpResult readBody(const Get& get, HINTERNET request, size_t maxBody, HttpResult result) {
  // A failure here still carries the status that was received.
  const auto failed = [&](HttpResult failure) {
    failure.status = result.status;
    return failure;
  };
  std::string body;
  char buf[16 * 1024];
  for (;;) {
    if (get.remaining() == 0) return failed(get.timedOut(true));
    get.limitSteps(request);
    DWORD got = 0;
    if (!WinHttpReadData(request, buf, sizeof buf, &got)) {
      const DWORD code = GetLastError();
      if (code == ERROR_WINHTTP_TIMEOUT) return failed(get.timedOut(true));
      return failed(get.fail(Failure::Body, winhttpError(code)));
    }
    if (got == 0) break;
    if (body.size() + got > maxBody) {
      return failed(get.fail(Failure::TooLarge, "response body larger than " + std::to_string(maxBody) + " bytes"));
    }
    body.append(buf, got);
  }
  // A connection that closes early can read as a clean end; the announced
  // length tells.
  DWORD announced = 0, size = sizeof announced;
  if (WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                          WINHTTP_HEADER_NAME_BY_INDEX, &announced, &size, WINHTTP_NO_HEADER_INDEX) &&
      body.size() < announced) {
    return failed(get.fail(Failure::Body, "transfer closed with " + std::to_string(announced - body.size()) +
                                              " bytes remaining to read"));
  }
  result.body = std::move(body);
  return result;
}

}  // namespace

HttpResult HttpGet(std::string_view url, const HttpHeaders& headers, std::chrono::milliseconds limit,
                   size_t maxBody) {
  const Get get(url, limit);
  Target target;
  if (auto refused = checkUrl(get.original, target)) return *refused;

  // No proxy: cameras sit on the local network.
  Internet session(WinHttpOpen(L"VelvoVuzoDeviceManager", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return invalidRequest("cannot create an HTTP client: " + winhttpError(GetLastError()));
  std::wstring headerText;
  for (const auto& [name, value] : headers) headerText += win32::Widen(name + ": " + value + "\r\n");

  std::string current = get.original;
  long lastStatus = 0;  // of the redirect before, for a failure of the next request
  for (int redirects = 0;; ++redirects) {
    Internet request;
    HttpResult result = exchange(get, session.get(), target, headerText, request);
    if (result.failure != Failure::None) {
      result.status = lastStatus;
      return result;
    }
    lastStatus = result.status;
    // A redirect that is not followed fails the exchange after its response
    // began (a Body failure, with the redirect's status), as with curl.
    if (isRedirect(result.status)) {
      if (auto location = queryHeader(request.get(), WINHTTP_QUERY_LOCATION)) {
        const auto refuse = [&](const std::string& text) {
          HttpResult refused = get.fail(Failure::Body, text);
          refused.status = result.status;
          return refused;
        };
        if (redirects == kMaxRedirects) return refuse("stopped after " + std::to_string(kMaxRedirects) + " redirects");
        const std::string next = resolveLocation(current, win32::Narrow(*location));
        const auto nextScheme = schemeOf(next);
        if (!nextScheme || *nextScheme != "http") {
          return refuse("redirect to a protocol other than http refused: \"" + next + "\"");
        }
        if (auto bad = crack(next, target)) return refuse("redirect to \"" + next + "\": " + *bad);
        current = next;
        continue;
      }
    }
    return readBody(get, request.get(), maxBody, std::move(result));
  }
}

}  // namespace velvo::platform
