/*
 * Turns addresses of the page's origin into embedded file paths, and builds the header block sent
 * with each embedded file.
 */
#include "shell/webview2/pageOrigin.h"

#include <algorithm>
#include <cctype>

#include "shell/contentPolicy.h"

namespace velvo::shell::webview2 {
namespace {

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

std::optional<std::string> PagePath(std::string_view url) {
  if (!startsWithIgnoringCase(url, kPageOrigin)) return std::nullopt;
  std::string_view rest = url.substr(kPageOrigin.size());
  // Rejects anything after the host but a path, query or fragment, so ':8443', '@example.com' or
  // '.example.com' fall out.
  if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') return std::nullopt;
  rest = rest.substr(0, rest.find_first_of("?#"));
  // Both the bare origin and '/' (after cutting '?x=1') name the one route's document.
  if (rest.empty() || rest == "/") return "/index.html";
  return std::string(rest);
}

std::string ResponseHeaders(const Asset& asset) {
  std::string headers = "Content-Type: " + std::string(asset.mimeType);
  if (IsDocument(asset.mimeType)) headers += "\r\nContent-Security-Policy: " + std::string(kContentSecurityPolicy);
  return headers;
}

}  // namespace velvo::shell::webview2
