// The controller keeps the program working while its page is shown: it builds
// the discovery endpoints and runs three loops — the interface watch (every 5
// seconds), the finder (find requests on every endpoint, then the refresh of
// hand-added cameras, then the search interval's pause) and the feed (the
// camera list to the page after 1 s, 1 s, then every 3 s) — and it stores the
// window geometry the page reports.
//
// Thread safety: every method may be called from any thread; the loops run on
// threads of their own until Stop.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "backend/services/services.h"
#include "backend/udpIPChange/udpIPChange.h"
#include "main/avatarPool.h"
#include "main/discovery.h"
#include "shell/bridge.h"
#include "shell/shell.h"

namespace velvo::settings {
class Store;
}

namespace velvo::app {

// The loops' rhythm; tests shorten it.
struct ControllerOptions {
  std::chrono::milliseconds watchPeriod{5000};
  std::chrono::milliseconds feedFirstPause{1000};
  std::chrono::milliseconds feedPause{3000};
  int64_t searchIntervalUnit = 1000;  // ms per second of the search interval
  size_t avatarWorkers = 8;           // picture downloads at once
  std::chrono::milliseconds findAgainWithin{30000};  // FindCameraAt's limit
  std::chrono::milliseconds findAgainPause{1000};    // between its find requests
};

// The finder's pause for a search interval in seconds, as a file or the page
// may hold it: at least one second (never spin), at most one day (a huge
// number must not overflow the wait and turn into no wait at all).
std::chrono::milliseconds SearchPause(int64_t intervalSeconds, int64_t unitMillis);

// Window geometry (from the page or the file), in whole pixels: fractions dropped, values
// beyond what a window can have saturated (never wrapped), sizes not negative.
int64_t SaturatedWindowSize(double pixels);
int64_t SaturatedWindowPosition(double pixels);

class Controller {
 public:
  using ErrorSink = std::function<void(const Error&)>;

  Controller(settings::Store& store, shell::EventBus& events, shell::Shell& shell, ErrorSink sendError,
             Services services, ControllerOptions options = {});
  ~Controller();

  // Builds the endpoints and starts the loops, once; later calls do nothing.
  void StartController();
  bool Started() const { return started_; }
  // Ends the loops (a pass under way stops at its next camera), the picture
  // downloads and every endpoint. Idempotent.
  void Stop();

  // The user's IP change: the digest stored, a SetIpInit on every interface
  // endpoint. The verdict arrives later through the endpoints' error sink.
  void ChangeIp(const udpipchange::IpChangeRequest& request);

  // After an IP change: find requests on every endpoint, one a pause, until
  // the camera with `serialNumber` answers at `ip` (at any address when `ip`
  // is empty, as after a change to DHCP), at most findAgainWithin. Gives
  // whether it did, and its record as last known (null when never seen).
  struct FoundAgain {
    bool found = false;
    std::optional<CameraModel> last;
  };
  FoundAgain FindCameraAt(const std::string& serialNumber, const std::string& ip);

  // Fetches a camera's picture on the picture pool and emits it as
  // "SendAvatarImage" + ip; returns at once.
  void DownloadAvatarInController(const std::string& ip);

  // The cameras the feed sends: favourites, and cameras seen within 10 s; as
  // the camera event's JSON text.
  std::string FeedText();
  static bool InFeed(const CameraModel& camera, int64_t nowMillis);

  // The user's refresh of the interface list.
  void RefreshInterfaces();

  // A window change reported by the page: {"width", "height", ...}.
  void OnWindowChanged(const shell::Json& argument);

 private:
  void watchLoop();
  void finderLoop();
  void feedLoop();
  // Waits for `d` unless the controller stops first; false once stopping.
  bool pause(std::chrono::milliseconds d);
  bool stopping();

  settings::Store& store_;
  shell::EventBus& events_;
  shell::Shell& shell_;
  const ErrorSink sendError_;
  const Services services_;
  const ControllerOptions options_;
  Discovery discovery_;
  AvatarPool avatars_;
  shell::Subscription windowChanged_;

  std::atomic<bool> started_{false};
  std::mutex stopMutex_;  // guards stopping_
  std::condition_variable stopWake_;
  bool stopping_ = false;
  std::vector<std::thread> loops_;
};

}  // namespace velvo::app
