/*
 * Fetches a camera's avatar over HTTP through an injected getter and turns the getter's failure
 * kind and status into one error text. It then packs either the bytes as base64 or the error
 * detail into a JSON event payload. DownloadAvatarImage produces the Result that
 * AvatarEventPayload consumes, and Base64 is called only when that Result carries no error.
 */
#include "backend/avatarDownload/avatarDownload.h"

#include <nlohmann/json.hpp>

#include "base/jsonText.h"

namespace velvo::avatardownload {

Result<std::string> DownloadAvatarImage(std::string_view ip, const findcamoverip::HttpGetter& get) {
  const auto url = findcamoverip::CameraUrl(ip, "/deviceinfo/avatar");
  // The URL check refuses blanks, ports, paths and host names before anything is sent, as the
  // test's malformed addresses show.
  if (!url) return {{}, Error("error while creating the request: not an IPv4 address")};
  platform::HttpResult r = get(*url, {{"Accept", "image/png"}}, std::chrono::milliseconds(1000), kMaxAvatarBytes);
  using Failure = platform::HttpResult::Failure;
  // A non-200 status wins over a body failure: TooLarge or Body with status 404 breaks out to the
  // final check and reads "HTTP 404", while status 0 or 200 reports the body problem.
  switch (r.failure) {
    case Failure::TooLarge:
      if (r.status != 0 && r.status != 200) break;
      // Shifting right by 20 gives whole MiB: (8 << 20) >> 20 is 8, so the text reads "8 MiB".
      return {{}, Error("error reading the HTTP image: the image is larger than " +
                        std::to_string(kMaxAvatarBytes >> 20) + " MiB")};
    case Failure::InvalidRequest:
      return {{}, Error("error while creating the request: " + r.error.Message())};
    case Failure::Transport:
      return {{}, Error("error in the request: " + r.error.Message())};
    case Failure::Body:
      if (r.status != 0 && r.status != 200) break;  // the status decides before the body does
      return {{}, Error("error reading the HTTP image: " + r.error.Message())};
    case Failure::None:
      break;
  }
  // An empty body with status 200 passes as success with an empty string, which becomes "" rather
  // than null in the payload.
  if (r.status != 200) return {{}, Error("error retrieving the image: HTTP " + std::to_string(r.status))};
  return {std::move(r.body), {}};
}

std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters for each started group of three bytes: 5 bytes reserve (5 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // The uint8_t casts keep bytes above 0x7f from sign-extending into the upper bits of n.
    const uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  // One or two leftover bytes are padded; "f" (0x66) gives n = 0x660000, indices 25 and 32, so
  // "Zg" and then "==".
  if (const size_t rest = bytes.size() - i; rest > 0) {
    uint32_t n = uint8_t(bytes[i]) << 16;
    if (rest == 2) n |= uint8_t(bytes[i + 1]) << 8;
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string AvatarEventPayload(std::string_view ip, const Result<std::string>& download) {
  nlohmann::ordered_json payload;
  // Any error makes the avatar JSON null; a successful but empty download gives "".
  payload["avatar"] = download.err ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(Base64(download.value));
  payload["error"] = download.err ? ErrorDetail(download.err) : "";
  payload["ip"] = std::string(ip);
  // ordered_json keeps insertion order, so the keys come out as avatar, error, ip, as the tests
  // compare the whole text.
  return jsontext::Encode(payload);
}

}  // namespace velvo::avatardownload
