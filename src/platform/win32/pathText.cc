/*
 * Converts between UTF-8 text and Windows wide-character paths through win32::Widen and
 * win32::Narrow, and opens files by their wide name with _wfopen.
 */
#include "platform/pathText.h"

#include "platform/win32/win.h"

namespace velvo::platform {

std::filesystem::path PathFromUtf8(std::string_view utf8) { return std::filesystem::path(win32::Widen(utf8)); }

std::string Utf8FromPath(const std::filesystem::path& path) { return win32::Narrow(path.native()); }

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) {
  return _wfopen(path.c_str(), win32::Widen(mode).c_str());
}

}  // namespace velvo::platform
