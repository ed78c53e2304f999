#include "platform/dataDir.h"

#include <atomic>
#include <cstdlib>
#include <string>

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace velvo::platform {
namespace fs = std::filesystem;

namespace {

fs::path knownFolder(REFKNOWNFOLDERID id) {
  PWSTR raw = nullptr;
  fs::path out;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw))) out = raw;
  CoTaskMemFree(raw);
  return out;
}

Error lastError(const std::string& what) {
  return Error(what + ": " + std::system_category().message(static_cast<int>(GetLastError())));
}

}  // namespace

std::vector<fs::path> DataDirCandidates() {
  std::vector<fs::path> dirs;
  const wchar_t* dataHome = _wgetenv(L"XDG_DATA_HOME");
  if (dataHome && fs::path(dataHome).is_absolute()) {
    dirs.emplace_back(dataHome);
  } else if (auto local = knownFolder(FOLDERID_LocalAppData); !local.empty()) {
    dirs.push_back(local);
  }
  const wchar_t* dataDirs = _wgetenv(L"XDG_DATA_DIRS");
  if (dataDirs && *dataDirs) {
    std::wstring list = dataDirs;
    size_t start = 0;
    while (start <= list.size()) {
      size_t end = list.find(L';', start);
      if (end == std::wstring::npos) end = list.size();
      fs::path dir = list.substr(start, end - start);
      if (dir.is_absolute()) dirs.push_back(dir);
      start = end + 1;
    }
  } else {
    for (REFKNOWNFOLDERID id : {FOLDERID_RoamingAppData, FOLDERID_ProgramData}) {
      if (auto dir = knownFolder(id); !dir.empty()) dirs.push_back(dir);
    }
  }
  return dirs;
}

Error CreateDirectories(const fs::path& dir, bool /*ownerOnly: folders inherit the profile's access list*/) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return Error("mkdir " + dir.string() + ": " + ec.message());
  if (!fs::is_directory(dir, ec)) return Error("mkdir " + dir.string() + ": not a directory");
  return {};
}

Error WriteFileAtomically(const fs::path& path, std::string_view content) {
  static std::atomic<unsigned> counter{0};
  const fs::path temp = path.wstring() + L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                        std::to_wstring(counter++);
  HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return lastError("open " + temp.string());
  bool ok = true;
  while (ok && !content.empty()) {
    DWORD written = 0;
    ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    content.remove_prefix(written);
  }
  ok = ok && FlushFileBuffers(file);
  Error err = ok ? Error() : lastError("write " + temp.string());
  CloseHandle(file);
  if (!err && !MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    err = lastError("rename " + temp.string());
  }
  if (err) DeleteFileW(temp.c_str());
  return err;
}

}  // namespace velvo::platform
