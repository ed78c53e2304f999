// Small helpers shared by the unit tests.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/services/services.h"
#include "base/logging.h"

namespace velvo::testing {

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& content);
std::string Golden(const std::string& name);  // a file of tests/testdata

// Waits until `done` holds, checking every few milliseconds; false when a
// generous deadline passes first. Nothing is timed: the deadline only keeps a
// broken test from hanging.
template <class Pred>
bool Eventually(Pred done, std::chrono::seconds deadline = std::chrono::seconds(15)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Services that reach nothing outside the process: HTTP fails as refused, a
// datagram goes nowhere (and is not an error), the machine has no
// interfaces and no host answers on a link, the clock stands at `nowMillis`,
// no program is started. A test replaces what it needs; what it leaves
// cannot touch a network.
Services OfflineServices(int64_t nowMillis = 1'700'000'000'000);

// Cameras' web servers on loopback under addresses of their own: a request to
// http://<ip>/... for a mapped address goes to 127.0.0.1:<port>/... (camera
// URLs carry no port, and a test cannot have port 80). Anything else is
// refused without a connection.
class LoopbackHttp {
 public:
  void Map(const std::string& ip, int port);
  platform::HttpGetter Getter();

 private:
  std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
  std::shared_ptr<std::map<std::string, int>> ports_ = std::make_shared<std::map<std::string, int>>();
};

// Installs a log that keeps its records in memory for the life of the object.
class CapturedLog {
 public:
  explicit CapturedLog(logging::Level threshold = logging::Level::Trace);
  std::vector<nlohmann::json> Records() const;
  std::vector<std::string> Messages() const;
  bool Contains(const std::string& msg) const;

 private:
  struct Lines {
    std::mutex mutex;
    std::vector<std::string> lines;
  };
  std::shared_ptr<Lines> lines_;
};

}  // namespace velvo::testing
