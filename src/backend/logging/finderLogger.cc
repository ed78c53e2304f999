/*
 * Builds the application log: a Logger that writes each line to a RotatingFile and, if asked, to
 * standard output, installed as the process default. FinderLogger gives the shell one method per
 * level for its own messages. The threshold starts at warning, and SetThresholdFromDebugSwitch
 * later moves the default logger's threshold.
 */
#include "backend/logging/finderLogger.h"

#include "platform/console.h"
#include "platform/dataDir.h"
#include "platform/pathText.h"

namespace velvo::logging {

namespace {
// The shell's messages carry no useful source position of their own.
void shellLine(const FinderLogger& log, Level level, std::string_view message) {
  // Without a logger, or below its threshold, the line is dropped before a Message is built; shell
  // lines carry no attributes.
  if (!log.logger || !log.logger->Enabled(level)) return;
  log.logger->Write(level, Message(message), {});
}
}  // namespace

// Print is written at info level, just like Info.
void FinderLogger::Print(std::string_view m) const { shellLine(*this, Level::Info, m); }
void FinderLogger::Trace(std::string_view m) const { shellLine(*this, Level::Trace, m); }
void FinderLogger::Debug(std::string_view m) const { shellLine(*this, Level::Debug, m); }
void FinderLogger::Info(std::string_view m) const { shellLine(*this, Level::Info, m); }
void FinderLogger::Warning(std::string_view m) const { shellLine(*this, Level::Warn, m); }
void FinderLogger::Error(std::string_view m) const { shellLine(*this, Level::Error, m); }
void FinderLogger::Fatal(std::string_view m) const { shellLine(*this, Level::Fatal, m); }

// Without a rotator there is nothing to close, and the empty error reports success.
velvo::Error FinderLogger::Close() const { return logRotator ? logRotator->Close() : velvo::Error(); }

Result<FinderLogger> NewAt(const std::filesystem::path& logFile, RotationOptions rotation, Echo echo) {
  const auto dir = logFile.parent_path();
  if (velvo::Error err = platform::CreateDirectories(dir, /*ownerOnly=*/false)) {
    return {{}, velvo::Error::Wrap("failed to create log directory " + platform::Utf8FromPath(dir) + ": " + err.Message(), err)};
  }
  auto rotator = std::make_shared<RotatingFile>(logFile, std::move(rotation));
  std::vector<Logger::Sink> sinks;
  // The echo sink is added first, so each line reaches standard output before the file.
  if (echo == Echo::StandardOutput) sinks.emplace_back([](std::string_view line) { platform::WriteStandardOutput(line); });
  // A failed file write is not the caller's problem; the line is lost.
  sinks.emplace_back([rotator](std::string_view line) { (void)rotator->Write(line); });
  auto logger = std::make_shared<Logger>(Level::Warn, std::move(sinks));
  // Installed before returning, so the free logging functions write here from now on; a failed
  // directory creation returns before this point and leaves the old default.
  SetDefault(logger);
  return {FinderLogger{logger, rotator}, {}};
}

Result<FinderLogger> New(RotationOptions rotation, Echo echo) {
  // This line goes through whichever log is the default before the new one is installed.
  logging::Info("FinderLogger gets created");
  auto path = platform::ResolveDataFile(kLogFileRelativePath);
  if (path.err) {
    return {{}, velvo::Error::Wrap("failed to resolve log file path: " + path.err.Message(), path.err)};
  }
  return NewAt(path.value, std::move(rotation), echo);
}

void SetThresholdFromDebugSwitch(bool debugLogEnabled) {
  Default().SetThreshold(debugLogEnabled ? Level::Debug : Level::Warn);
}

}  // namespace velvo::logging
