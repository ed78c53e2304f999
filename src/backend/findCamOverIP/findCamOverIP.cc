/*
 * Adds cameras by address: fetches /deviceinfo through an injected getter, turns the JSON object
 * into a CameraModel marked favourite and custom, and stores it, or on request stores a NOT_FOUND
 * placeholder. AddCameraDecision is the entry point: it checks the store for the address, tries
 * AddCameraOverIP, may fall back to AddNonReachableCam, and saves before reporting success.
 * RefreshCustomCameras queries again the records without InterfaceIP and writes fresh answers
 * back, asking a stop callback before each request.
 */
#include "backend/findCamOverIP/findCamOverIP.h"

#include <charconv>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "backend/settings/settings.h"
#include "base/logging.h"
#include "platform/ipv4.h"

namespace velvo::findcamoverip {


// Only a plain IPv4 address is accepted, so text with blanks, a port, a path or a host name gives
// nullopt.
std::optional<std::string> CameraUrl(std::string_view ip, std::string_view path) {
  if (!platform::IsIpv4(ip)) return std::nullopt;
  return "http://" + std::string(ip) + std::string(path);
}

Result<HttpResponse> SendHttpRequest(std::string_view ip, const HttpGetter& get) {
  const auto url = CameraUrl(ip, "/deviceinfo");
  if (!url) {
    logging::ErrorWithDetail("  -> error when sending http request", Error("not an IPv4 address: " + std::string(ip)));
    return {{}, errors::HTTP01RequestFailed};
  }
  logging::Debug("SendHttpRequest", "url", *url);
  // No extra headers, a 1-second limit and a body capped at kMaxDeviceInfoBytes.
  platform::HttpResult r = get(*url, {}, std::chrono::milliseconds(1000), kMaxDeviceInfoBytes);
  using Failure = platform::HttpResult::Failure;
  const bool bodyFailed = r.failure == Failure::Body || r.failure == Failure::TooLarge;
  // Transport and request failures, and body failures under a status other than 200, become
  // HTTP-01; a body failure under 200 passes on, carried as readError.
  if (r.failure != Failure::None && !(bodyFailed && r.status == 200)) {
    logging::ErrorWithDetail("  -> error when sending http request", r.error);
    return {{}, errors::HTTP01RequestFailed};
  }
  // Any other status, such as 404, is HTTP-01 without a log line.
  if (r.status != 200) return {{}, errors::HTTP01RequestFailed};
  logging::Debug("http request is OK", "url", *url);
  // The camera answered; a body that broke off is the reader's failure.
  return {HttpResponse{r.status, std::move(r.body), bodyFailed ? r.error : Error()}, {}};
}

// Turns a JSON value into text: missing or null gives "<nil>", strings come out raw, booleans as
// "true" or "false".
std::string RenderValue(const Json* value) {
  if (!value || value->is_null()) return "<nil>";
  if (value->is_string()) return value->get<std::string>();
  if (value->is_boolean()) return value->get<bool>() ? "true" : "false";
  // For example, 2.5 gives "2.5e+00", exponent 0, so the fixed "2.5"; 1000000 gives exponent 6 and
  // stays "1e+06"; 0.0001 has exponent -4 and becomes "0.0001".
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

namespace {

// How deeply arrays and objects nest in `value` (0 for a scalar), found
// without recursion, so no answer can run it out of stack.
size_t nestingDepth(const Json& value) {
  // An explicit stack replaces recursion; {"a":[1]} counts the object as 1 and the array as 2, and
  // the scalar adds nothing, so the result is 2.
  size_t deepest = 0;
  std::vector<std::pair<const Json*, size_t>> pending{{&value, 0}};
  while (!pending.empty()) {
    const auto [v, depth] = pending.back();
    pending.pop_back();
    if (!v->is_structured()) continue;
    deepest = std::max(deepest, depth + 1);
    for (const Json& child : *v) pending.emplace_back(&child, depth + 1);
  }
  return deepest;
}

}  // namespace

Result<CameraModel> GetCameraModelFromResponse(std::string_view ip, const HttpResponse& response,
                                               int64_t nowMillis) {
  logging::Debug("Extract camera model from http response");
  // A body that broke off is returned as the error itself, before any parsing.
  if (response.readError) {
    logging::Error("Error reading response.", "error", ErrorDetail(response.readError));
    return {{}, response.readError};
  }
  Json body;
  try {
    // Malformed JSON throws, and the exception's text becomes the returned error.
    body = Json::parse(response.body);
  } catch (const Json::exception& e) {
    const Error err(e.what());
    logging::Error("Error reading response.", "error", ErrorDetail(err));
    return {{}, err};
  }
  // "[1,2]" parses but is refused here, which turns into U-AC-04 for the caller.
  if (!body.is_object()) {
    const Error err("device information is not a JSON object");
    logging::Error("Error reading response.", "error", ErrorDetail(err));
    return {{}, err};
  }
  // The depth check runs on the parsed document and caps its nesting at kMaxDeviceInfoDepth
  // levels.
  if (nestingDepth(body) > kMaxDeviceInfoDepth) {
    const Error err("device information nests deeper than " + std::to_string(kMaxDeviceInfoDepth) + " levels");
    logging::Error("Error reading response.", "error", ErrorDetail(err));
    return {{}, err};
  }
  // A missing key renders as "<nil>", so no key is required and any object yields a record.
  const auto field = [&](const char* key) {
    auto it = body.find(key);
    return RenderValue(it == body.end() ? nullptr : &*it);
  };
  // Empty InterfaceIP marks the record as hand-added, which RefreshCustomCameras uses to pick the
  // records it queries.
  return {CameraModel{.ID = field("UniqueID"),
                      .SerialNumber = field("Serialnumber"),
                      .FirmwareVersion = field("Version"),
                      .IP = std::string(ip),
                      .Netmask = field("Netmask"),
                      .Model = field("DeviceModel"),
                      .DeviceType = field("DeviceType"),
                      .Name = field("DeviceName"),
                      .Location = field("Location"),
                      .Timestamp = nowMillis,
                      .Favorite = true,
                      .CustomCamera = true,
                      .ConnectionState = kStateRuntime,
                      .CameraStates = "",
                      .InterfaceIP = ""},
          {}};
}

// The outcome of AddCamera is not checked, so this returns an empty Error every time.
Error UpdateCustomCamera(const CameraModel& camera, settings::Store& store) {
  store.AddCamera(camera);
  return {};
}

Error AddCameraOverIP(std::string_view ip, settings::Store& store, const Services& services) {
  logging::Debug("Send http request in AddCameraOverIP");
  auto response = SendHttpRequest(ip, services.http);
  if (response.err) {
    logging::Error("  -> SendHttpRequest in AddCameraOverIP", "error", ErrorDetail(response.err));
    // Every request failure, an invalid address included, becomes U-AC-02.
    return errors::UAC02NotReachable;
  }
  auto camera = GetCameraModelFromResponse(ip, response.value, services.nowMillis());
  // A parse failure was already logged inside GetCameraModelFromResponse.
  if (camera.err) return errors::UAC04TechnicalError;
  if (Error err = UpdateCustomCamera(camera.value, store)) {
    logging::Error("  -> UpdateCustomCamera in AddCameraOverIP", "error", err);
    return errors::UAC04TechnicalError;
  }
  return {};
}

Error AddNonReachableCam(std::string_view ip, settings::Store& store, const Services& services) {
  logging::Debug("Add non reachable cam");
  const std::string address(ip);
  // ID and serial are fixed prefixes plus the address, so placeholders for different addresses
  // never share a serial.
  const CameraModel placeholder{.ID = std::string(kPlaceholderIdPrefix) + address,
                                .SerialNumber = std::string(kPlaceholderSerialPrefix) + address,
                                .IP = address,
                                .Timestamp = services.nowMillis(),
                                .Favorite = true,
                                .CustomCamera = true,
                                .ConnectionState = kStateNotFound};
  if (Error err = UpdateCustomCamera(placeholder, store)) {
    logging::Error("  -> UpdateCustomCamera in AddCameraOverIP", "error", err);
    return errors::UAC04TechnicalError;
  }
  return {};
}

Error AddCameraDecision(std::string_view ip, bool addAnyway, settings::Store& store, const Services& services) {
  for (const CameraModel& known : store.GetCameras()) {
    if (known.IP == ip) {
      logging::Info("Camera already found!");
      (void)store.UpdateFavorite(known.SerialNumber, true);
      return errors::UAC01AlreadyFound;
    }
  }
  // The user is told "added" only once the record is on disk: a crash right
  // after the message must not lose the camera.
  const auto savedOrFailure = [&store] {
    // A failed save turns success into U-AC-04, but the record already added to the store is not
    // taken out.
    if (Error err = store.Save()) {
      logging::Error("  -> UpdateCustomCamera in AddCameraOverIP", "error", err);
      return errors::UAC04TechnicalError;
    }
    return errors::UAC03Added;
  };
  const Error failure = AddCameraOverIP(ip, store, services);
  if (!failure) {
    logging::Debug("AddCameraOverIP returns with success");
    return savedOrFailure();
  }
  if (addAnyway) {
    // An error from the placeholder path is returned as is, and the original failure is dropped.
    if (Error err = AddNonReachableCam(ip, store, services)) return err;
    return savedOrFailure();
  }
  logging::Error("AddCameraOverIP throws", "error", ErrorDetail(failure));
  // Without addAnyway the mapped code, U-AC-02 or U-AC-04, goes back and nothing is stored.
  return failure;
}

void RefreshCustomCameras(settings::Store& store, const Services& services, const std::function<bool()>& stopping) {
  for (const CameraModel& camera : store.GetCameras()) {
    // Records with an InterfaceIP came from discovery and are not queried.
    if (!camera.InterfaceIP.empty()) continue;
    // Checked before each request, so once it answers true no further camera is asked.
    if (stopping()) return;
    auto response = SendHttpRequest(camera.IP, services.http);
    // An unreachable or unusable camera keeps its old record, so a placeholder stays NOT_FOUND.
    if (response.err) continue;
    auto fresh = GetCameraModelFromResponse(camera.IP, response.value, services.nowMillis());
    if (fresh.err) continue;
    // The fresh answer goes through AddCamera; the tests expect it to take the place of the
    // placeholder for that address.
    store.AddCamera(fresh.value);
  }
}

}  // namespace velvo::findcamoverip
