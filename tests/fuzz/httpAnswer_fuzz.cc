// A camera's HTTP answers as the HTTP seam hands them over: the
// device-information answer behind "add camera" and the refresh of
// hand-added cameras, and the picture answer behind the avatar event. The
// input's first byte chooses the seam's failure (and "add anyway"), the next
// two the status; the rest is the body (also the failure's text, cut short).
//
// What must hold after any input: "add camera" ends in one of its coded
// messages, and "added" only with the camera's record on disk; every record
// has the 15 fields; the avatar event is one JSON object whose picture is
// the body exactly when the camera answered 200 in full, else an error text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>

#include "backend/avatarDownload/avatarDownload.h"
#include "backend/findCamOverIP/findCamOverIP.h"
#include "backend/settings/settings.h"
#include "fuzzSupport.h"

namespace {

using namespace velvo;
using Json = nlohmann::ordered_json;
using Failure = platform::HttpResult::Failure;

constexpr const char* kCameraIp = "127.0.0.40";

struct Answer {
  Failure failure = Failure::None;
  long status = 0;
  std::string error;
  std::string body;
};

Answer decode(std::string_view input) {
  Answer a;
  if (input.empty()) return a;
  a.failure = static_cast<Failure>(static_cast<uint8_t>(input[0]) % 5);
  input.remove_prefix(1);
  if (input.size() >= 2) {
    // Statuses as a server may send them: three digits, or 0 for none.
    a.status = ((static_cast<uint8_t>(input[0]) << 8) | static_cast<uint8_t>(input[1])) % 1000;
    input.remove_prefix(2);
  }
  a.body = std::string(input);
  a.error = a.failure == Failure::None ? "" : "fuzzed failure: " + std::string(input.substr(0, 40));
  return a;
}

// The seam's contract: a body never longer than the caller's cap, cut there
// with TooLarge; no response (Transport, InvalidRequest) carries no status.
platform::HttpGetter getterFor(const Answer& a, std::vector<std::string>* urls) {
  return [a, urls](std::string_view url, const platform::HttpHeaders&, std::chrono::milliseconds, size_t maxBody) {
    urls->emplace_back(url);
    platform::HttpResult r{
        .failure = a.failure, .error = a.error.empty() ? Error() : Error(a.error), .status = a.status, .body = a.body};
    if (r.failure == Failure::Transport || r.failure == Failure::InvalidRequest) {
      r.status = 0;
      r.body.clear();
    }
    if (r.body.size() > maxBody) {
      r.body.resize(maxBody);
      r.failure = Failure::TooLarge;
      if (!r.error) r.error = Error("body larger than the cap");
    }
    return r;
  };
}

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string decodeBase64(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    const size_t v = alphabet.find(c);
    FUZZ_CHECK(v != std::string::npos, "not base64: " + text.substr(0, 80));
    bits = (bits << 6) | static_cast<uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

// How deeply arrays and objects nest in JSON text, read off the brackets
// outside strings.
size_t nesting(std::string_view text) {
  size_t depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

void checkDeviceInformation(const Answer& a, bool addAnyway) {
  static const std::filesystem::path file = [] {
    auto f = fuzz::ScratchFolder() / "http" / "VelvoVavi" / "DeviceManagerSettings.json";
    std::filesystem::create_directories(f.parent_path());
    return f;
  }();
  static settings::Store store([] { return Result<std::filesystem::path>{file, {}}; }, std::chrono::hours(24));
  std::vector<std::string> urls;
  const Services services = fuzz::OfflineServices(nullptr, getterFor(a, &urls));
  store.SetDefaultSettings();
  (void)store.Save();

  const Error outcome = findcamoverip::AddCameraDecision(kCameraIp, addAnyway, store, services);
  FUZZ_CHECK(urls.size() == 1 && urls[0] == std::string("http://") + kCameraIp + "/deviceinfo",
             urls.empty() ? "no request" : urls[0]);
  const std::vector<CameraModel> cameras = store.GetCameras();
  if (outcome.Is(errors::UAC03Added)) {
    FUZZ_CHECK(cameras.size() == 1, std::to_string(cameras.size()) + " records after one addition");
    const CameraModel& c = cameras[0];
    FUZZ_CHECK(c.IP == kCameraIp && c.Favorite && c.CustomCamera && c.InterfaceIP.empty(), c.IP);
    const Json encoded = c;
    FUZZ_CHECK(encoded.size() == 15, encoded.dump());
    // Reported as added: on disk already, as the store holds it.
    settings::Settings disk;
    const Error err = settings::readSettingsText(readAll(file), disk);
    FUZZ_CHECK(!err, err.Message());
    FUZZ_CHECK(disk.Cameras == cameras, "the added camera is not on disk as the store holds it");
  } else {
    FUZZ_CHECK(outcome.Is(errors::UAC02NotReachable) || outcome.Is(errors::UAC04TechnicalError),
               outcome.Message());
    FUZZ_CHECK(cameras.empty(), "a camera was added without success");
  }
  // What a whole 200 with a JSON object of a camera's shape must give: the
  // camera itself.
  if (a.failure == Failure::None && a.status == 200 && a.body.size() <= findcamoverip::kMaxDeviceInfoBytes) {
    const Json body = Json::parse(a.body, nullptr, false);
    if (body.is_object() && nesting(a.body) <= findcamoverip::kMaxDeviceInfoDepth)
      FUZZ_CHECK(outcome.Is(errors::UAC03Added), outcome.Message());
  }

  // The refresh of hand-added cameras takes the same answer.
  store.SetDefaultSettings();
  store.AddCamera({.ID = "UID-X", .SerialNumber = "SN-127.0.0.40", .IP = kCameraIp, .Favorite = true,
                   .CustomCamera = true, .ConnectionState = kStateNotFound});
  findcamoverip::RefreshCustomCameras(store, services, [] { return false; });
  for (const CameraModel& c : store.GetCameras()) {
    FUZZ_CHECK(c.IP == kCameraIp && c.Favorite && c.CustomCamera, c.IP);
  }
}

void checkPicture(const Answer& a) {
  std::vector<std::string> urls;
  const auto download = avatardownload::DownloadAvatarImage(kCameraIp, getterFor(a, &urls));
  const std::string payload = avatardownload::AvatarEventPayload(kCameraIp, download);
  const Json event = Json::parse(payload, nullptr, false);
  FUZZ_CHECK(event.is_object() && event.size() == 3, payload.substr(0, 200));
  FUZZ_CHECK(event["ip"] == kCameraIp, payload.substr(0, 200));
  const bool whole = a.failure == Failure::None && a.status == 200 && a.body.size() <= avatardownload::kMaxAvatarBytes;
  if (whole) {
    FUZZ_CHECK(event["avatar"].is_string() && event["error"] == "", payload.substr(0, 200));
    FUZZ_CHECK(decodeBase64(event["avatar"].get<std::string>()) == a.body, "the picture is not the body");
  } else {
    FUZZ_CHECK(event["avatar"].is_null(), payload.substr(0, 200));
    FUZZ_CHECK(event["error"].is_string() && event["error"].get<std::string>().starts_with("Error: "),
               payload.substr(0, 200));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const Answer answer = decode(input);
  const bool addAnyway = !input.empty() && (static_cast<uint8_t>(input[0]) & 0x80);
  checkDeviceInformation(answer, addAnyway);
  checkPicture(answer);
  return 0;
}
