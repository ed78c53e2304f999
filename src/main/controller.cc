#include "main/controller.h"

#include "backend/avatarDownload/avatarDownload.h"
#include "backend/logging/logging.h"
#include "backend/settings/settings.h"
#include "backend/teskFinder/teskFinder.h"
#include "backend/tools/tools.h"

namespace velvo::app {

using namespace std::chrono;

Controller::Controller(settings::Store& store, shell::EventBus& events, shell::Shell& shell, ErrorSink sendError,
                       ControllerOptions options)
    : store_(store),
      events_(events),
      shell_(shell),
      sendError_(std::move(sendError)),
      options_(std::move(options)),
      ipChange_(options_.send),
      servers_(teskserver::Env{.store = &store_, .ipChange = &ipChange_, .interfaces = options_.interfaces}) {}

Controller::~Controller() { Stop(); }

void Controller::StartController() {
  if (started_.exchange(true)) {
    logging::Warn("Controller already runs");
    return;
  }
  logging::Info("Controller -> Control runs");
  servers_.CreateServerList(sendError_);
  events_.On("windowChanged", [this](const shell::Json& argument) { OnWindowChanged(argument); });
  loops_.emplace_back([this] { watchLoop(); });
  logging::Error("First run of finder loop in controller");
  loops_.emplace_back([this] { finderLoop(); });
  logging::Info("First run of getting camera data in controller");
  loops_.emplace_back([this] { feedLoop(); });
}

void Controller::Stop() {
  {
    std::lock_guard lock(stopMutex_);
    stopping_ = true;
  }
  stopWake_.notify_all();
  for (auto& t : loops_) {
    if (t.joinable()) t.join();
  }
  loops_.clear();
  servers_.StopAll();
}

bool Controller::pause(milliseconds d) {
  std::unique_lock lock(stopMutex_);
  return !stopWake_.wait_for(lock, d, [this] { return stopping_; });
}

void Controller::watchLoop() {
  do {
    logging::Error("Check interfaces and refresh if changes are detected");
    servers_.CheckInterfaces(sendError_);
  } while (pause(options_.watchPeriod));
}

void Controller::finderLoop() {
  do {
    for (const auto& server : servers_.Servers()) {
      if (Error err = teskfinder::Find(server->CurrentPort, server->InterfaceIP, options_.send)) sendError_(err);
    }
    findcamoverip::RefreshCustomCameras(store_, options_.http);
    // An edited file may hold an interval below one second; never spin.
  } while (pause(milliseconds(std::max<int64_t>(store_.GetSearchInterval(), 1) * options_.searchIntervalUnit)));
}

std::vector<CameraModel> Controller::SelectForFeed(const std::vector<CameraModel>& cameras, int64_t now) {
  std::vector<CameraModel> selection;
  for (const auto& c : cameras) {
    if (c.Favorite || now - c.Timestamp <= 10000) selection.push_back(c);
  }
  return selection;
}

std::vector<CameraModel> Controller::FeedSelection() {
  return SelectForFeed(store_.GetCameras(), options_.nowMillis());
}

void Controller::feedLoop() {
  int64_t pass = 1;
  do {
    shell::Json list = shell::Json::array();
    for (const auto& c : FeedSelection()) list.push_back(c);
    events_.Emit("SendCameraData", list);
  } while (pause(pass++ < 3 ? options_.feedFirstPause : options_.feedPause));
}

void Controller::OnWindowChanged(const shell::Json& argument) {
  if (!argument.is_object()) return;
  auto w = argument.find("width");
  auto h = argument.find("height");
  if (w == argument.end() || h == argument.end() || !w->is_number() || !h->is_number()) return;
  const auto [x, y] = shell_.WindowPosition();
  store_.SetWindow(WindowSettings{.Height = static_cast<int64_t>(h->get<double>()),
                                  .Width = static_cast<int64_t>(w->get<double>()),
                                  .X = x,
                                  .Y = y});
}

void Controller::ChangeIp(const std::string& serial, const std::string& uniqueId, const std::string& ip,
                          const std::string& netmask, bool dhcp, const std::string& gateway,
                          const std::string& password) {
  ipChange_.SetPasswordHash(uniqueId, tools::calculateSHA512Digest("admin", password));
  for (const auto& server : servers_.Servers()) {
    if (server->UseBroadCastAddress) continue;
    // The sender logs its own failure; the next interface is tried regardless.
    (void)ipChange_.ChangeIpUsingFinder(server->CurrentPort, server->InterfaceIP, serial, uniqueId, ip, netmask,
                                        gateway, dhcp);
  }
}

void Controller::DownloadAvatarInController(const std::string& ip) {
  const auto image = avatardownload::DownloadAvatarImage(ip, options_.http);
  if (image.err) logging::Info("  ->", "error", ErrorDetail(image.err));
  events_.Emit("SendAvatarImage" + ip, avatardownload::AvatarEventPayload(ip, image));
}

void Controller::RefreshInterfaces() { servers_.CreateServerList(sendError_); }

}  // namespace velvo::app
