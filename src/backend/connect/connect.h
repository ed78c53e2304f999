// Opening a camera's own web page in the user's browser.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "backend/errors/errors.h"

namespace velvo::connect {

// Whether `text` is an IP address: IPv4 dotted decimal (four numbers 0 to 255,
// no leading zeros) or an IPv6 text form.
bool IsIpAddress(std::string_view text);

using UrlOpener = std::function<Error(const std::string& url)>;

// Opens "http://" + ip; anything but an IP address is refused with IP-01 and
// opens nothing. The opener's own outcome is not the caller's concern.
Error OpenBrowser(std::string_view ip, const UrlOpener& open);

}  // namespace velvo::connect
