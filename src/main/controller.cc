/*
 * Runs the controller's background work and its requests from the page. StartController builds the
 * discovery endpoints, subscribes to window changes and starts three threads that repeat until
 * Stop. Each thread waits between passes in pause(), which Stop wakes at once through stopMutex_
 * and stopWake_. Picture requests go to an AvatarPool whose fetch uses the injected HTTP client
 * and whose delivery emits an event named after the address. The free functions clamp the search
 * pause and saturate window geometry to what int can hold.
 */
#include "main/controller.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "backend/avatarDownload/avatarDownload.h"
#include "backend/findCamOverIP/findCamOverIP.h"
#include "backend/settings/settings.h"
#include "base/logging.h"

namespace velvo::app {

using namespace std::chrono;

std::chrono::milliseconds SearchPause(int64_t intervalSeconds, int64_t unitMillis) {
  constexpr int64_t kOneDaySeconds = 24 * 60 * 60;
  // Clamps before multiplying, so the product stays within one day's worth of units: 0 gives 1 ×
  // 1000 = 1000 ms, and any interval above 86400 gives 86400000 ms.
  return milliseconds(std::clamp<int64_t>(intervalSeconds, 1, kOneDaySeconds) * unitMillis);
}

namespace {
int64_t saturate(double pixels, double lowest) {
  // The window system takes int; anything beyond is no window anyone has.
  constexpr double highest = std::numeric_limits<int32_t>::max();
  // clamp would hand NaN back unchanged, and its conversion to an integer is undefined, so NaN
  // becomes 0 first.
  if (std::isnan(pixels)) return 0;
  // Truncation goes toward zero: 937.6 gives 937 and -5.7 gives -5 before the clamp; 1e300 clamps
  // to 2147483647.
  return static_cast<int64_t>(std::clamp(std::trunc(pixels), lowest, highest));
}
}  // namespace

int64_t SaturatedWindowSize(double pixels) { return saturate(pixels, 0); }
int64_t SaturatedWindowPosition(double pixels) { return saturate(pixels, std::numeric_limits<int32_t>::min()); }

Controller::Controller(settings::Store& store, shell::EventBus& events, shell::Shell& shell, ErrorSink sendError,
                       Services services, ControllerOptions options)
    : store_(store),
      events_(events),
      shell_(shell),
      sendError_(std::move(sendError)),
      services_(std::move(services)),
      options_(std::move(options)),
      discovery_(store_, services_),
      avatars_(
          options_.avatarWorkers,
          [this](const std::string& ip) {
            const auto image = avatardownload::DownloadAvatarImage(ip, services_.http);
            if (image.err) logging::Info("  ->", "error", ErrorDetail(image.err));
            return avatardownload::AvatarEventPayload(ip, image);
          },
          [this](const std::string& ip, const std::string& payload) { events_.Emit("SendAvatarImage" + ip, payload); }) {
}

Controller::~Controller() { Stop(); }

void Controller::StartController() {
  // exchange lets only the first caller go on, even when calls race.
  if (started_.exchange(true)) {
    logging::Warn("Controller already runs");
    return;
  }
  logging::Info("Controller -> Control runs");
  discovery_.Build(sendError_);
  windowChanged_ = events_.On("windowChanged", [this](const shell::Json& argument) { OnWindowChanged(argument); });
  loops_.emplace_back([this] { watchLoop(); });
  logging::Error("First run of finder loop in controller");
  loops_.emplace_back([this] { finderLoop(); });
  logging::Info("First run of getting camera data in controller");
  loops_.emplace_back([this] { feedLoop(); });
}

void Controller::Stop() {
  {
    // Stopping is set first so every pause returns false at once; the window subscription and the
    // picture pool end before the loops are joined, and discovery stops only after the loops that
    // use it are joined.
    std::lock_guard lock(stopMutex_);
    stopping_ = true;
  }
  stopWake_.notify_all();
  windowChanged_.reset();
  avatars_.Stop();
  for (auto& t : loops_) {
    if (t.joinable()) t.join();
  }
  loops_.clear();
  discovery_.Stop();
}

bool Controller::stopping() {
  std::lock_guard lock(stopMutex_);
  return stopping_;
}

bool Controller::pause(milliseconds d) {
  std::unique_lock lock(stopMutex_);
  // wait_for returns the predicate's value, so this is true when the full wait passed and false as
  // soon as stopping_ is set.
  return !stopWake_.wait_for(lock, d, [this] { return stopping_; });
}

void Controller::watchLoop() {
  do {
    logging::Error("Check interfaces and refresh if changes are detected");
    discovery_.CheckInterfaces(sendError_);
  } while (pause(options_.watchPeriod));
}

void Controller::finderLoop() {
  do {
    discovery_.FindOnce(sendError_, [this] { return stopping(); });
    // A stop during the find pass skips the refresh of custom cameras.
    if (stopping()) return;
    findcamoverip::RefreshCustomCameras(store_, services_, [this] { return stopping(); });
  } while (pause(SearchPause(store_.GetSearchInterval(), options_.searchIntervalUnit)));
}

bool Controller::InFeed(const CameraModel& camera, int64_t now) {
  // Compared as "stamp >= now - 10 s": a stamp from a hand-edited file may be
  // anywhere in int64, and "now - stamp" could overflow.
  return camera.Favorite || camera.Timestamp >= now - 10000;
}

std::string Controller::FeedText() {
  const int64_t now = services_.nowMillis();
  return store_.EncodeCameras([now](const CameraModel& camera) { return InFeed(camera, now); });
}

void Controller::feedLoop() {
  // Passes 1 and 2 are followed by the first pause and later ones by the regular pause: with the
  // defaults, sends at 0 s, 1 s and 2 s, then every 3 s.
  int64_t pass = 1;
  do {
    events_.EmitEncoded("SendCameraData", FeedText());
  } while (pause(pass++ < 3 ? options_.feedFirstPause : options_.feedPause));
}

void Controller::OnWindowChanged(const shell::Json& argument) {
  if (!argument.is_object()) return;
  auto w = argument.find("width");
  auto h = argument.find("height");
  if (w == argument.end() || h == argument.end() || !w->is_number() || !h->is_number()) return;
  // The shell made the saved geometry fit a smaller screen: the saved one
  // stays until the user moves or resizes the window.
  if (shell_.WindowFittedToScreen()) return;
  const auto [x, y] = shell_.WindowPosition();
  store_.SetWindow(WindowSettings{.Height = SaturatedWindowSize(h->get<double>()),
                                  .Width = SaturatedWindowSize(w->get<double>()),
                                  .X = x,
                                  .Y = y});
}

void Controller::ChangeIp(const udpipchange::IpChangeRequest& request) { discovery_.ChangeIp(request, sendError_); }

Controller::FoundAgain Controller::FindCameraAt(const std::string& serialNumber, const std::string& ip) {
  // Only an answer to a find sent from here on counts.
  const int64_t since = services_.nowMillis();
  const auto deadline = std::chrono::steady_clock::now() + options_.findAgainWithin;
  FoundAgain result;
  const auto look = [&] {
    for (const auto& c : store_.GetCameras()) {
      if (c.SerialNumber != serialNumber) continue;
      // last ends as the last record with this serial in the store's order, matched or not.
      result.last = c;
      if (c.Timestamp >= since && (ip.empty() || c.IP == ip)) return true;
    }
    return false;
  };
  do {
    discovery_.FindOnce(sendError_, [this] { return stopping(); });
    // Answers come within milliseconds; the store is looked at several times a pause.
    const auto step = std::max(options_.findAgainPause / 10, std::chrono::milliseconds(1));
    for (auto waited = std::chrono::milliseconds(0); waited < options_.findAgainPause; waited += step) {
      // A stop ends the search at once, reporting not found with whatever was seen.
      if (!pause(step)) return result;
      if (look()) {
        result.found = true;
        return result;
      }
    }
  } while (std::chrono::steady_clock::now() < deadline);
  return result;
}

void Controller::DownloadAvatarInController(const std::string& ip) { avatars_.Request(ip); }

void Controller::RefreshInterfaces() { discovery_.Build(sendError_); }

}  // namespace velvo::app
