#include "platform/dataDir.h"

#include <atomic>
#include <cstdlib>
#include <cwctype>
#include <string>

#include "platform/pathText.h"
#include "platform/win32/win.h"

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

Error lastError(const std::string& what, DWORD code = GetLastError()) {
  return Error(what + ": " + win32::ErrorText(code));
}

// Windows refuses to replace a file that someone has open without delete
// sharing, which is how the C runtime, most editors, indexers and virus
// scanners open files. Such opens are short, so a refused replace is tried
// again for about a second before it counts as failed; a folder in the way
// fails at once.
bool replaceFile(const fs::path& from, const fs::path& to, DWORD& code) {
  constexpr int kAttempts = 100;
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    code = GetLastError();
    const bool inUse = code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
    if (!inUse || attempt == kAttempts) return false;
    const DWORD attributes = GetFileAttributesW(to.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    Sleep(10);
  }
}

// A drive path (C:\x) or a share (\\server\share): the C++ library of this
// toolchain does not count a share as absolute.
bool isAbsolute(const std::wstring& path) {
  const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  if (path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' && separator(path[2])) return true;
  return path.size() >= 3 && separator(path[0]) && separator(path[1]) && !separator(path[2]);
}

}  // namespace

std::vector<fs::path> DataDirCandidates() {
  std::vector<fs::path> dirs;
  const wchar_t* dataHome = _wgetenv(L"XDG_DATA_HOME");
  if (dataHome && isAbsolute(dataHome)) {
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
      const std::wstring dir = list.substr(start, end - start);
      if (isAbsolute(dir)) dirs.emplace_back(dir);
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
  if (ec) return Error("mkdir " + Utf8FromPath(dir) + ": " + ec.message());
  if (!fs::is_directory(dir, ec)) return Error("mkdir " + Utf8FromPath(dir) + ": not a directory");
  return {};
}

Error WriteFileAtomically(const fs::path& path, std::string_view content, const WriteOptions& options) {
  // Windows files carry access lists, not an owner's uid and mode bits.
  if (options.folderOwner) return Error("a folder's owner cannot be checked on this system");
  static std::atomic<unsigned> counter{0};
  const fs::path temp =
      PathWithSuffix(path, ".tmp-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++));
  HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return lastError("open " + Utf8FromPath(temp));
  bool ok = true;
  while (ok && !content.empty()) {
    DWORD written = 0;
    ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    content.remove_prefix(written);
  }
  ok = ok && FlushFileBuffers(file);
  Error err = ok ? Error() : lastError("write " + Utf8FromPath(temp));
  CloseHandle(file);
  if (DWORD code = 0; !err && !replaceFile(temp, path, code)) err = lastError("rename " + Utf8FromPath(temp), code);
  if (err) DeleteFileW(temp.c_str());
  return err;
}

FileLock::~FileLock() { CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

Result<std::unique_ptr<FileLock>> LockFile(const fs::path& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {nullptr, lastError("open " + Utf8FromPath(path))};
  auto lock = std::make_unique<FileLock>(reinterpret_cast<intptr_t>(file));
  OVERLAPPED whole{};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    return {nullptr, lastError("lock " + Utf8FromPath(path))};
  }
  return {std::move(lock), {}};
}

}  // namespace velvo::platform
