#include "platform/dataDir.h"

#include "platform/pathText.h"

namespace velvo::platform {

Result<std::filesystem::path> ResolveDataFile(std::string_view relative,
                                              const std::vector<std::filesystem::path>& candidates) {
  // The relative path is written with slashes; on Windows the path shown to
  // the user (the log's place) then has backslashes throughout.
  const std::filesystem::path rel = PathFromUtf8(relative).make_preferred();
  Error last{"no per-user data folder is known"};
  for (const auto& base : candidates) {
    const auto file = base / rel;
    Error err = CreateDirectories(file.parent_path(), /*ownerOnly=*/true);
    if (!err) return {file, {}};
    last = err;
  }
  return {{}, Error::Wrap("could not create path to " + std::string(relative) + ": " + last.Message(), last)};
}

Result<std::filesystem::path> ResolveDataFile(std::string_view relative) {
  return ResolveDataFile(relative, DataDirCandidates());
}

}  // namespace velvo::platform
