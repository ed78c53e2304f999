// Cameras reached by address over HTTP: the manual addition of a camera that
// discovery cannot reach, and the refresh of such hand-added cameras.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "backend/errors/errors.h"
#include "backend/structs/structs.h"
#include "platform/httpClient.h"

namespace velvo::settings {
class Store;
}

namespace velvo::findcamoverip {

struct HttpResponse {
  long status = 0;
  std::string body;
};

// The HTTP client, replaceable in tests.
using HttpGetter = std::function<platform::HttpResult(std::string_view url, const platform::HttpHeaders& headers,
                                                      std::chrono::milliseconds limit)>;

// GET http://<ip>/deviceinfo within 1 second; HTTP-01 unless status 200.
Result<HttpResponse> SendHttpRequest(std::string_view ip, const HttpGetter& get = platform::HttpGet);

// The camera record from a device-information answer.
Result<CameraModel> GetCameraModelFromResponse(std::string_view ip, const HttpResponse& response);

// The text form of a device-information value: strings unchanged, booleans,
// numbers in the shortest general form ("4.108859711e+09"), "<nil>" for null
// or absent, arrays and objects as compact JSON.
std::string RenderValue(const nlohmann::json* value);

// No error, U-AC-02 (no answer) or U-AC-04 (unusable answer).
Error AddCameraOverIP(std::string_view ip, settings::Store& store, const HttpGetter& get = platform::HttpGet);
// The placeholder of a camera that did not answer; no error or U-AC-04.
Error AddNonReachableCam(std::string_view ip, settings::Store& store);
// The merge step of both; the store's merge never fails.
Error UpdateCustomCamera(const CameraModel& camera, settings::Store& store);

// What the user's "add camera" comes to: the coded message for the page
// (U-AC-01 to U-AC-04; U-AC-03 on success).
Error AddCameraDecision(std::string_view ip, bool addAnyway, settings::Store& store,
                        const HttpGetter& get = platform::HttpGet);

// Queries every camera without an interface address again (the finder loop
// does this once per cycle); failures only reach the log.
void RefreshCustomCameras(settings::Store& store, const HttpGetter& get = platform::HttpGet);

}  // namespace velvo::findcamoverip
