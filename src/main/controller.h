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
#include <thread>
#include <vector>

#include "backend/findCamOverIP/findCamOverIP.h"
#include "backend/interfaces/interfaces.h"
#include "backend/udpIPChange/udpIPChange.h"
#include "shell/bridge.h"
#include "shell/shell.h"

namespace velvo::settings {
class Store;
}

namespace velvo::app {

// The seams a test replaces: the machine's interfaces, the wire, HTTP, time.
struct ControllerOptions {
  platform::InterfaceLister interfaces = platform::ListInterfaceAddresses;
  tools::Sender send = tools::SendBroadcastMessages;
  findcamoverip::HttpGetter http = platform::HttpGet;
  std::function<int64_t()> nowMillis = NowMillis;
  std::chrono::milliseconds watchPeriod{5000};
  std::chrono::milliseconds feedFirstPause{1000};
  std::chrono::milliseconds feedPause{3000};
  int64_t searchIntervalUnit = 1000;  // ms per second of the search interval
};

class Controller {
 public:
  using ErrorSink = std::function<void(const Error&)>;

  Controller(settings::Store& store, shell::EventBus& events, shell::Shell& shell, ErrorSink sendError,
             ControllerOptions options = {});
  ~Controller();

  // Builds the endpoints and starts the loops, once; later calls do nothing.
  void StartController();
  bool Started() const { return started_; }
  // Ends the loops and stops every endpoint.
  void Stop();

  // The user's IP change: the digest stored, a SetIpInit on every interface
  // endpoint. The verdict arrives later through the endpoints' error sink.
  void ChangeIp(const std::string& serial, const std::string& uniqueId, const std::string& ip,
                const std::string& netmask, bool dhcp, const std::string& gateway, const std::string& password);

  // Fetches a camera's picture and emits it as "SendAvatarImage" + ip.
  void DownloadAvatarInController(const std::string& ip);

  // The cameras the feed sends: favourites, and cameras seen within 10 s.
  std::vector<CameraModel> FeedSelection();
  static std::vector<CameraModel> SelectForFeed(const std::vector<CameraModel>& cameras, int64_t nowMillis);

  // The user's refresh of the interface list.
  void RefreshInterfaces();

  interfaces::ServerList& Servers() { return servers_; }

  // A window change reported by the page: {"width", "height", ...}.
  void OnWindowChanged(const shell::Json& argument);

 private:
  void watchLoop();
  void finderLoop();
  void feedLoop();
  // Waits for `d` unless the controller stops first; false once stopping.
  bool pause(std::chrono::milliseconds d);

  settings::Store& store_;
  shell::EventBus& events_;
  shell::Shell& shell_;
  const ErrorSink sendError_;
  const ControllerOptions options_;
  udpipchange::IpChange ipChange_;
  interfaces::ServerList servers_;

  std::atomic<bool> started_{false};
  std::mutex stopMutex_;  // guards stopping_
  std::condition_variable stopWake_;
  bool stopping_ = false;
  std::vector<std::thread> loops_;
};

}  // namespace velvo::app
