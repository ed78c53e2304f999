// A plain HTTP GET with one time limit for the whole exchange: connecting,
// redirects, headers and body. Only the http scheme is spoken, for the
// request and for every redirect, so an odd address never turns into another
// protocol. No proxy is used: cameras sit on the local network.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace velvo::platform {

struct HttpResult {
  enum class Failure {
    None,
    InvalidRequest,  // the URL cannot be used; nothing was sent
    Transport,       // no response: refused, unreachable, time-out
    Body,            // the response began but its body could not be read whole
    TooLarge,        // the body grew past the caller's cap; the transfer was stopped there
  };
  Failure failure = Failure::None;
  Error error;  // the failure, with its text
  long status = 0;
  std::string body;
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The body is read up to `maxBody` bytes: a camera (or anything answering at
// its address) cannot make the program hold more than its caller expects.
inline constexpr size_t kDefaultMaxBody = 1 << 20;

HttpResult HttpGet(std::string_view url, const HttpHeaders& headers = {},
                   std::chrono::milliseconds limit = std::chrono::milliseconds(1000),
                   size_t maxBody = kDefaultMaxBody);

// The HTTP client as the backend receives it (see Services).
using HttpGetter = std::function<HttpResult(std::string_view url, const HttpHeaders& headers,
                                            std::chrono::milliseconds limit, size_t maxBody)>;

}  // namespace velvo::platform
