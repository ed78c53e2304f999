#include "backend/findCamOverIP/findCamOverIP.h"

#include <charconv>
#include <cmath>

#include "backend/logging/logging.h"
#include "backend/settings/settings.h"

namespace velvo::findcamoverip {

using Json = nlohmann::json;

Result<HttpResponse> SendHttpRequest(std::string_view ip, const HttpGetter& get) {
  const std::string url = "http://" + std::string(ip) + "/deviceinfo";
  logging::Debug("SendHttpRequest", "url", url);
  const platform::HttpResult r = get(url, {}, std::chrono::milliseconds(1000));
  if (r.failure != platform::HttpResult::Failure::None) {
    logging::ErrorWithDetail("  -> error when sending http request", Error(r.error));
    return {{}, errors::HTTP01RequestFailed};
  }
  if (r.status != 200) return {{}, errors::HTTP01RequestFailed};
  logging::Debug("http request is OK", "url", url);
  return {HttpResponse{r.status, r.body}, {}};
}

std::string RenderValue(const Json* value) {
  if (!value || value->is_null()) return "<nil>";
  if (value->is_string()) return value->get<std::string>();
  if (value->is_boolean()) return value->get<bool>() ? "true" : "false";
  if (value->is_number()) {
    const double d = value->get<double>();
    char buf[64];
    // Shortest digits that read back to the same value, then the general
    // form's choice between plain and exponent notation.
    auto sci = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    const std::string scientific(buf, sci.ptr);
    const size_t e = scientific.find('e');
    const int exponent = d == 0 ? 0 : std::atoi(scientific.c_str() + e + 1);
    if (exponent < -4 || exponent >= 6) return scientific;
    auto fixed = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    return std::string(buf, fixed.ptr);
  }
  return value->dump();  // arrays and objects: compact JSON
}

Result<CameraModel> GetCameraModelFromResponse(std::string_view ip, const HttpResponse& response) {
  logging::Debug("Extract camera model from http response");
  Json body;
  try {
    body = Json::parse(response.body);
  } catch (const nlohmann::json::exception& e) {
    const Error err(e.what());
    logging::Error("Error reading response.", "error", ErrorDetail(err));
    return {{}, err};
  }
  if (!body.is_object()) {
    const Error err("device information is not a JSON object");
    logging::Error("Error reading response.", "error", ErrorDetail(err));
    return {{}, err};
  }
  const auto field = [&](const char* key) {
    auto it = body.find(key);
    return RenderValue(it == body.end() ? nullptr : &*it);
  };
  return {CameraModel{.ID = field("UniqueID"),
                      .SerialNumber = field("Serialnumber"),
                      .FirmwareVersion = field("Version"),
                      .IP = std::string(ip),
                      .Netmask = field("Netmask"),
                      .Model = field("DeviceModel"),
                      .DeviceType = field("DeviceType"),
                      .Name = field("DeviceName"),
                      .Location = field("Location"),
                      .Timestamp = NowMillis(),
                      .Favorite = true,
                      .CustomCamera = true,
                      .ConnectionState = kStateRuntime,
                      .CameraStates = "",
                      .InterfaceIP = ""},
          {}};
}

Error UpdateCustomCamera(const CameraModel& camera, settings::Store& store) {
  store.AddCamera(camera);
  return {};
}

Error AddCameraOverIP(std::string_view ip, settings::Store& store, const HttpGetter& get) {
  logging::Debug("Send http request in AddCameraOverIP");
  auto response = SendHttpRequest(ip, get);
  if (response.err) {
    logging::Error("  -> SendHttpRequest in AddCameraOverIP", "error", ErrorDetail(response.err));
    return errors::UAC02NotReachable;
  }
  auto camera = GetCameraModelFromResponse(ip, response.value);
  if (camera.err) return errors::UAC04TechnicalError;
  if (Error err = UpdateCustomCamera(camera.value, store)) {
    logging::Error("  -> UpdateCustomCamera in AddCameraOverIP", "error", err);
    return errors::UAC04TechnicalError;
  }
  return {};
}

Error AddNonReachableCam(std::string_view ip, settings::Store& store) {
  logging::Debug("Add non reachable cam");
  const std::string address(ip);
  const CameraModel placeholder{.ID = "UID-" + address,
                                .SerialNumber = "SN-" + address,
                                .IP = address,
                                .Timestamp = NowMillis(),
                                .Favorite = true,
                                .CustomCamera = true,
                                .ConnectionState = kStateNotFound};
  if (Error err = UpdateCustomCamera(placeholder, store)) {
    logging::Error("  -> UpdateCustomCamera in AddCameraOverIP", "error", err);
    return errors::UAC04TechnicalError;
  }
  return {};
}

Error AddCameraDecision(std::string_view ip, bool addAnyway, settings::Store& store, const HttpGetter& get) {
  for (const CameraModel& known : store.GetCameras()) {
    if (known.IP == ip) {
      logging::Info("Camera already found!");
      (void)store.UpdateFavorite(known.SerialNumber, true);
      return errors::UAC01AlreadyFound;
    }
  }
  const Error failure = AddCameraOverIP(ip, store, get);
  if (!failure) {
    logging::Debug("AddCameraOverIP returns with success");
    return errors::UAC03Added;
  }
  if (addAnyway) {
    if (Error err = AddNonReachableCam(ip, store)) return err;
    return errors::UAC03Added;
  }
  logging::Error("AddCameraOverIP throws", "error", ErrorDetail(failure));
  return failure;
}

void RefreshCustomCameras(settings::Store& store, const HttpGetter& get) {
  for (const CameraModel& camera : store.GetCameras()) {
    if (!camera.InterfaceIP.empty()) continue;
    auto response = SendHttpRequest(camera.IP, get);
    if (response.err) continue;
    auto fresh = GetCameraModelFromResponse(camera.IP, response.value);
    if (fresh.err) continue;
    store.AddCamera(fresh.value);
  }
}

}  // namespace velvo::findcamoverip
