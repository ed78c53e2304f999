/*
 * Finds the folder that holds the log file and hands a folder to a caller-supplied opener, logging
 * which platform branch ran; the opener's result is discarded.
 */
#include "backend/openDir/openDir.h"

#include <filesystem>

#include "backend/logging/finderLogger.h"
#include "platform/dataDir.h"
#include "platform/pathText.h"

namespace velvo::opendir {

std::string LogFolder() {
  // The folder is the parent of the resolved log file path, converted to UTF-8 text.
  auto path = platform::ResolveDataFile(logging::kLogFileRelativePath);
  if (path.err) return ".";
  return platform::Utf8FromPath(path.value.parent_path());
}

void OpenDirWrapper(const std::string& folder, const FolderOpener& open) {
  logging::Debug("OpenDir runs");
  OpenDir(folder, open);
}

void OpenDir(const std::string& folder, const FolderOpener& open) {
#ifdef _WIN32
  logging::Info("Open dir - windows");
#else
  logging::Info("Open dir - linux");
#endif
  (void)open(folder);
}

}  // namespace velvo::opendir
