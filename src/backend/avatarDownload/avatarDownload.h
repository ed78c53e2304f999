// The camera's picture, fetched from its web server for the details panel.
#pragma once

#include <string>
#include <string_view>

#include "backend/errors/errors.h"
#include "backend/findCamOverIP/findCamOverIP.h"

namespace velvo::avatardownload {

// The largest picture taken; a camera's avatar is a few kilobytes.
inline constexpr size_t kMaxAvatarBytes = 8 << 20;

// GET http://<ip>/deviceinfo/avatar with "Accept: image/png", within 1 second.
// `ip` must be a plain IPv4 address; anything else is refused unsent.
Result<std::string> DownloadAvatarImage(std::string_view ip, const findcamoverip::HttpGetter& get);

// The payload of the avatar event: {"avatar": base64 or null, "error": "" or
// the error-detail text, "ip": the address}, as compact JSON text.
std::string AvatarEventPayload(std::string_view ip, const Result<std::string>& download);

// Standard base64 (RFC 4648 alphabet, with padding).
std::string Base64(std::string_view bytes);

}  // namespace velvo::avatardownload
