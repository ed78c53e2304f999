// Setting up the application log: the rotating file beside the settings,
// standard output, and the level threshold that follows the saved debug switch.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "backend/errors/errors.h"
#include "backend/logging/rotatingFile.h"
#include "base/logging.h"

namespace velvo::logging {

inline constexpr std::string_view kLogFileRelativePath = "VelvoVavi/VelvoVaviDeviceManager.log";

// The log as handed to the desktop shell, which writes its own messages
// through these operations.
struct FinderLogger {
  std::shared_ptr<Logger> logger;
  std::shared_ptr<RotatingFile> logRotator;

  void Print(std::string_view message) const;
  void Trace(std::string_view message) const;
  void Debug(std::string_view message) const;
  void Info(std::string_view message) const;
  void Warning(std::string_view message) const;
  void Error(std::string_view message) const;
  void Fatal(std::string_view message) const;  // logs only; the process goes on
  velvo::Error Close() const;
};

// Where the log's lines go besides the file: standard output for the
// programs with a window, nowhere for the command line, whose standard output
// carries its results.
enum class Echo { StandardOutput, None };

// Creates the log file's writer and installs the log, at warning level, as the
// process-wide default.
Result<FinderLogger> New(RotationOptions rotation = {}, Echo echo = Echo::StandardOutput);
// The same with the log file at a given path, for tests.
Result<FinderLogger> NewAt(const std::filesystem::path& logFile, RotationOptions rotation = {},
                           Echo echo = Echo::StandardOutput);

// The threshold once the settings are loaded: debug when the saved switch is
// on, else warning. Called once; the threshold then holds for the process.
void SetThresholdFromDebugSwitch(bool debugLogEnabled);

}  // namespace velvo::logging
