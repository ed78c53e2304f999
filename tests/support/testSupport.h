// Small helpers shared by the unit tests.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/logging/logging.h"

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
