#include "backend/connect/connect.h"

#include <cctype>

#include "base/logging.h"
#include "platform/ipv4.h"

namespace velvo::connect {
namespace {

bool isIpv4(std::string_view s) { return platform::IsIpv4(s); }

bool isIpv6(std::string_view s) {
  // Groups of up to four hex digits, at most one "::", optionally ending in
  // an embedded IPv4 address; no zone, no brackets.
  if (s.size() < 2) return false;
  const size_t dbl = s.find("::");
  // A second "::" after the first, as in "1::2::3", is refused.
  if (dbl != std::string_view::npos && s.find("::", dbl + 1) != std::string_view::npos) return false;
  int groups = 0;
  size_t i = 0;
  // A leading "::" is skipped; a single leading ':' as in ":1" is refused.
  if (s.starts_with("::")) i = 2;
  else if (s.front() == ':') return false;
  while (i < s.size()) {
    size_t j = i;
    while (j < s.size() && s[j] != ':') ++j;
    const std::string_view group = s.substr(i, j - i);
    if (j == s.size() && group.find('.') != std::string_view::npos) {
      if (!isIpv4(group)) return false;
      groups += 2;
      break;
    }
    // Empty groups and groups over four digits fail, so "12345::" is refused.
    if (group.empty() || group.size() > 4) return false;
    for (char c : group)
      if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    ++groups;
    if (j == s.size()) break;
    i = j + 1;
    if (i < s.size() && s[i] == ':') ++i;  // the "::"
    else if (i == s.size()) return false;  // a single trailing ':'
  }
  // With "::" the compressed run stands for the rest, so fewer than eight explicit groups; without
  // it exactly eight, so nine groups fail.
  return dbl != std::string_view::npos ? groups < 8 : groups == 8;
}

}  // namespace

bool IsIpAddress(std::string_view text) {
  return text.find(':') != std::string_view::npos ? isIpv6(text) : isIpv4(text);
}

Error OpenBrowser(std::string_view ip, const UrlOpener& open) {
  logging::Info("Connect -> OpenBrowser");
  if (!IsIpAddress(ip)) {
    logging::Error("  -> Invalid IP Adress: " + std::string(ip));
    return errors::IP01NoValidIp;
  }
  (void)open("http://" + std::string(ip));
  return {};
}

}  // namespace velvo::connect
