// Cameras reached by address over HTTP: the manual addition of a camera that
// discovery cannot reach, and the refresh of such hand-added cameras.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/jsonText.h"

#include "backend/errors/errors.h"
#include "backend/services/services.h"
#include "backend/structs/structs.h"
#include "platform/httpClient.h"

namespace velvo::settings {
class Store;
}

namespace velvo::findcamoverip {

struct HttpResponse {
  long status = 0;
  std::string body;
  Error readError;  // the status came, the body could not be read whole (or was too large)
};

using platform::HttpGetter;

// The largest device-information answer taken; a camera's is a few hundred bytes.
inline constexpr size_t kMaxDeviceInfoBytes = 1 << 20;
// The deepest nesting of arrays and objects taken in that answer. A camera's
// is flat; rendering a value nested hundreds of thousands deep (which fits
// in the size limit) would exhaust the stack.
inline constexpr size_t kMaxDeviceInfoDepth = 32;

// "http://<ip><path>" when `ip` is a plain IPv4 address, else nothing: no
// host name, port or path of a peer's choosing ever reaches a request.
std::optional<std::string> CameraUrl(std::string_view ip, std::string_view path);

// GET http://<ip>/deviceinfo within 1 second; HTTP-01 unless status 200. A
// failure after the headers (the body unreadable or too large) is an error
// of its own: the camera answered, but not usably.
Result<HttpResponse> SendHttpRequest(std::string_view ip, const HttpGetter& get);

// The camera record from a device-information answer, seen at `nowMillis`;
// an error for an answer that is no JSON object or nests too deeply.
Result<CameraModel> GetCameraModelFromResponse(std::string_view ip, const HttpResponse& response,
                                               int64_t nowMillis);

// The text form of a device-information value: strings unchanged, booleans,
// numbers in the shortest general form ("4.108859711e+09"), "<nil>" for null
// or absent, arrays and objects as compact JSON.
std::string RenderValue(const Json* value);

// No error, U-AC-02 (no answer) or U-AC-04 (unusable answer).
Error AddCameraOverIP(std::string_view ip, settings::Store& store, const Services& services);
// The placeholder of a camera that did not answer; no error or U-AC-04.
Error AddNonReachableCam(std::string_view ip, settings::Store& store, const Services& services);
// The merge step of both; the store's merge never fails.
Error UpdateCustomCamera(const CameraModel& camera, settings::Store& store);

// What the user's "add camera" comes to: the coded message for the page
// (U-AC-01 to U-AC-04; U-AC-03 on success, reported only once the new
// record is on disk).
Error AddCameraDecision(std::string_view ip, bool addAnyway, settings::Store& store, const Services& services);

// Queries every camera without an interface address again (the finder loop
// does this once per cycle); failures only reach the log. `stopping` is
// asked before each camera, so the end of the program does not wait for a
// whole pass over unreachable cameras.
void RefreshCustomCameras(settings::Store& store, const Services& services, const std::function<bool()>& stopping);

}  // namespace velvo::findcamoverip
