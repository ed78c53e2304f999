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

}  // namespace

HttpResult HttpGet(std::string_view url, const HttpHeaders& headers, std::chrono::milliseconds limit,
                   size_t maxBody) {
  const Clock::time_point deadline = Clock::now() + limit;
  HttpResult result;
  std::string current(url);
  const std::string original = current;

  const auto fail = [&](Failure failure, const std::string& text) {
    result.failure = failure;
    result.error = "Get \"" + original + "\": " + text;
    return result;
  };
  // Refuse what is no plain http URL before anything is sent.
  const auto scheme = schemeOf(current);
  Target target;
  if (!scheme) {
    result.failure = Failure::InvalidRequest;
    result.error = "parse \"" + original + "\": missing protocol scheme";
    return result;
  }
  if (*scheme != "http") {
    result.failure = Failure::InvalidRequest;
    result.error = "unsupported protocol scheme in \"" + original + "\"";
    return result;
  }
  if (auto bad = crack(current, target)) {
    result.failure = Failure::InvalidRequest;
    result.error = "parse \"" + original + "\": " + *bad;
    return result;
  }

  // No proxy: cameras sit on the local network.
  Internet session(WinHttpOpen(L"VelvoVuzoDeviceManager", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) {
    result.failure = Failure::InvalidRequest;
    result.error = "cannot create an HTTP client: " + winhttpError(GetLastError());
    return result;
  }
  std::wstring headerText;
  for (const auto& [name, value] : headers) headerText += win32::Widen(name + ": " + value + "\r\n");

  // WinHTTP's own following knows no "http only" (its policies allow
  // http->https), so it is switched off and redirects are followed here,
  // each checked to be http again.
  for (int redirects = 0;; ++redirects) {
    // Each step gets what is left of the one limit for the whole exchange.
    const auto remaining = [&] {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
    };
    const auto timedOut = [&](bool responded) {
      return fail(responded ? Failure::Body : Failure::Transport,
                  "time limit of " + std::to_string(limit.count()) + " ms exceeded");
    };
    if (remaining() == 0) return timedOut(false);

    Internet connection(WinHttpConnect(session.get(), target.host.c_str(), target.port, 0));
    if (!connection) return fail(Failure::Transport, winhttpError(GetLastError()));
    Internet request(WinHttpOpenRequest(connection.get(), L"GET", target.path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                        WINHTTP_DEFAULT_ACCEPT_TYPES, 0));
    if (!request) return fail(Failure::Transport, winhttpError(GetLastError()));
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never)) {
      return fail(Failure::InvalidRequest, "cannot switch off redirects: " + winhttpError(GetLastError()));
    }
    const auto limitSteps = [&] {
      const int ms = std::max(remaining(), 1);
      WinHttpSetTimeouts(request.get(), ms, ms, ms, ms);
      DWORD responseMs = static_cast<DWORD>(ms);
      WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseMs, sizeof responseMs);
    };
    limitSteps();

    bool answered = WinHttpSendRequest(request.get(),
                                       headerText.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headerText.c_str(),
                                       static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0, 0);
    if (answered) {
      if (remaining() == 0) return timedOut(false);
      limitSteps();
      answered = WinHttpReceiveResponse(request.get(), nullptr);
    }
    if (!answered) {
      const DWORD code = GetLastError();
      if (code == ERROR_WINHTTP_TIMEOUT) return timedOut(false);
      return fail(Failure::Transport, winhttpError(code));
    }

    DWORD status = 0, size = sizeof status;
    if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
      return fail(Failure::Transport, "no status in the response: " + winhttpError(GetLastError()));
    }
    result.status = static_cast<long>(status);

    // A redirect that is not followed fails the exchange after its response
    // began (a Body failure, with the redirect's status), as with curl.
    if (isRedirect(result.status)) {
      if (auto location = queryHeader(request.get(), WINHTTP_QUERY_LOCATION)) {
        if (redirects == kMaxRedirects) {
          return fail(Failure::Body, "stopped after " + std::to_string(kMaxRedirects) + " redirects");
        }
        const std::string next = resolveLocation(current, win32::Narrow(*location));
        const auto nextScheme = schemeOf(next);
        if (!nextScheme || *nextScheme != "http") {
          return fail(Failure::Body, "redirect to a protocol other than http refused: \"" + next + "\"");
        }
        if (auto bad = crack(next, target)) return fail(Failure::Body, "redirect to \"" + next + "\": " + *bad);
        current = next;
        continue;
      }
    }

    // The body, whole or not at all: a read that fails or ends early fails it.
    std::string body;
    char buf[16 * 1024];
    for (;;) {
      if (remaining() == 0) return timedOut(true);
      limitSteps();
      DWORD got = 0;
      if (!WinHttpReadData(request.get(), buf, sizeof buf, &got)) {
        const DWORD code = GetLastError();
        if (code == ERROR_WINHTTP_TIMEOUT) return timedOut(true);
        return fail(Failure::Body, winhttpError(code));
      }
      if (got == 0) break;
      if (body.size() + got > maxBody) {
        return fail(Failure::TooLarge, "response body larger than " + std::to_string(maxBody) + " bytes");
      }
      body.append(buf, got);
    }
    // A connection that closes early can read as a clean end; the announced
    // length tells.
    DWORD announced = 0;
    size = sizeof announced;
    if (WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &announced, &size, WINHTTP_NO_HEADER_INDEX) &&
        body.size() < announced) {
      return fail(Failure::Body, "transfer closed with " + std::to_string(announced - body.size()) +
                                     " bytes remaining to read");
    }
    result.body = std::move(body);
    return result;
  }
}

}  // namespace velvo::platform
