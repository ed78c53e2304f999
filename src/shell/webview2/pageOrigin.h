// The origin the window's page lives at, and the page's files by address.
// The web view asks the program for every request to that origin
// (WebResourceRequested); the host lies under the reserved top-level domain
// "invalid", so no request for it can ever leave the machine, and the page
// is a secure context (https) with storage of its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/assets.h"

namespace velvo::shell::webview2 {

inline constexpr std::string_view kPageOrigin = "https://velvo-device-manager.invalid";

// The path of an address of the page's origin, without its query and
// fragment; the root is "/index.html" (the page has one route, "/"). Scheme
// and host match regardless of case; nothing may follow the host but the
// path (no port, no user part). nullopt for every other address.
std::optional<std::string> PagePath(std::string_view url);

// The response's header lines, CRLF-separated as the web view takes them:
// the type, and on documents the Content-Security-Policy.
std::string ResponseHeaders(const Asset& asset);

}  // namespace velvo::shell::webview2
