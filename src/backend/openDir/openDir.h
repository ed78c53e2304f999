// Opening the log's folder in the file manager.
#pragma once

#include <functional>
#include <string>

#include "backend/errors/errors.h"

namespace velvo::opendir {

using FolderOpener = std::function<Error(const std::string& folder)>;

// The folder of the log file; the current folder when it cannot be resolved.
std::string LogFolder();

// Starts the file manager on `folder` (explorer on Windows, xdg-open here),
// with the folder as its only argument and without waiting; a failure to
// start it is ignored.
void OpenDirWrapper(const std::string& folder, const FolderOpener& open);
void OpenDir(const std::string& folder, const FolderOpener& open);

}  // namespace velvo::opendir
