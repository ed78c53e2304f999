/*
 * Performs one HTTP GET through libcurl with a time limit and a cap on the body size, following
 * redirects over plain http only. The two callbacks share a Transfer record: onBody collects the
 * body and stops at the cap, and onHeader notes when a header block ends. After the transfer,
 * HttpGet reads both flags to sort a failure into too large, body or transport.
 */
#include <curl/curl.h>

#include <mutex>

#include "platform/httpClient.h"

namespace velvo::platform {
namespace {

// Per-request state handed to both callbacks. headersDone tells a failure during the body apart
// from one before it.
struct Transfer {
  std::string body;
  size_t maxBody = 0;
  bool tooLarge = false;
  bool headersDone = false;
};

// Rejects a chunk that would take the body past maxBody, so the collected body never exceeds the
// cap. Example: with maxBody 100, 90 bytes held and a 20-byte chunk, the transfer stops.
size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (t->body.size() + size * count > t->maxBody) {
    t->tooLarge = true;
    return 0;  // curl ends the transfer with a write error
  }
  t->body.append(data, size * count);
  return size * count;
}

// Only watches for a short line starting with CR or LF. Returning the full size tells curl every
// header byte was taken.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  // The blank line that ends a final (non-redirect) response's headers.
  if (size * count <= 2 && (data[0] == '\r' || data[0] == '\n')) t->headersDone = true;
  return size * count;
}

// curl_global_init runs once per process, on whichever call comes first, even across threads.
void initOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

HttpResult HttpGet(std::string_view url, const HttpHeaders& headers, std::chrono::milliseconds limit,
                   size_t maxBody) {
  initOnce();
  HttpResult result;
  const std::string target(url);

  // Refuse what is no plain http URL before anything is sent.
  CURLU* parsed = curl_url();
  // The URL is parsed on its own handle, so that a malformed URL or any scheme but http fails as
  // InvalidRequest without a connection.
  const CURLUcode parseCode = curl_url_set(parsed, CURLUPART_URL, target.c_str(), 0);
  char* scheme = nullptr;
  if (parseCode == CURLUE_OK) curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0);
  const bool http = scheme && std::string_view(scheme) == "http";
  curl_free(scheme);
  curl_url_cleanup(parsed);
  if (parseCode != CURLUE_OK || !http) {
    result.failure = HttpResult::Failure::InvalidRequest;
    result.error = Error(parseCode != CURLUE_OK
                             ? std::string("parse \"") + target + "\": " + curl_url_strerror(parseCode)
                             : "unsupported protocol scheme in \"" + target + "\"");
    return result;
  }

  CURL* curl = curl_easy_init();
  if (!curl) {
    result.failure = HttpResult::Failure::InvalidRequest;
    result.error = Error("cannot create an HTTP client");
    return result;
  }
  Transfer transfer;
  transfer.maxBody = maxBody;
  char errorText[CURL_ERROR_SIZE] = {};
  curl_slist* headerList = nullptr;
  for (const auto& [name, value] : headers) headerList = curl_slist_append(headerList, (name + ": " + value).c_str());

  curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
  // Both the first request and every redirect are limited to http, so a redirect to another scheme
  // fails.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // time-outs without SIGALRM, safe in threads
  // An empty proxy string turns off proxy use, including a proxy named by the environment.
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  // An announced length above the cap fails before any of the body is read.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBody));

  // The status is read before cleanup, because the handle is gone afterwards. It stays 0 when no
  // response arrived.
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headerList);
  curl_easy_cleanup(curl);

  // Either cap path gives TooLarge: the callback's stop, or curl's own check of an announced
  // length.
  if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    result.failure = HttpResult::Failure::TooLarge;
    result.error = Error("Get \"" + target + "\": response body larger than " + std::to_string(maxBody) + " bytes");
    result.status = status;
    return result;
  }
  if (code != CURLE_OK) {
    // A failure after the headers ended is a Body failure; one before is a Transport failure. The
    // error buffer's text is preferred over curl's generic message.
    result.failure = transfer.headersDone ? HttpResult::Failure::Body : HttpResult::Failure::Transport;
    result.error = Error("Get \"" + target + "\": " + (errorText[0] ? errorText : curl_easy_strerror(code)));
    result.status = status;
    return result;
  }
  result.status = status;
  result.body = std::move(transfer.body);
  return result;
}

}  // namespace velvo::platform
