// Small helpers shared by the unit tests.
#pragma once

#include <filesystem>
#include <memory>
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
