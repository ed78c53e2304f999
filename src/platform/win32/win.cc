/*
 * Converts text between UTF-8 and UTF-16 with the conversion API's two calls (one to size the
 * result, one to write it), and turns error codes into UTF-8 text through FormatMessageW.
 */
#include "platform/win32/win.h"

#include <climits>

namespace velvo::platform::win32 {

std::wstring Widen(std::string_view utf8) {
  // The API takes int lengths, hence the INT_MAX cap. Explicit lengths also mean no terminating
  // null is counted or copied.
  if (utf8.empty() || utf8.size() > INT_MAX) return {};
  // With no buffer the call returns the needed length; if it fails it returns 0, and the result is
  // empty.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Narrow(std::wstring_view utf16) {
  if (utf16.empty() || utf16.size() > INT_MAX) return {};
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string ErrorText(DWORD code, const wchar_t* module) {
  wchar_t* text = nullptr;
  DWORD n = 0;
  constexpr DWORD kFlags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS;
  if (module) {
    // GetModuleHandleW finds only modules that are already loaded; otherwise the system's table is
    // used.
    if (HMODULE handle = GetModuleHandleW(module)) {
      n = FormatMessageW(kFlags | FORMAT_MESSAGE_FROM_HMODULE, handle, code, 0, reinterpret_cast<LPWSTR>(&text), 0,
                         nullptr);
    }
  }
  if (n == 0) {
    n = FormatMessageW(kFlags | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0,
                       nullptr);
  }
  // ALLOCATE_BUFFER makes the system allocate the text, which LocalFree releases; n excludes the
  // terminating null.
  std::wstring message(text ? text : L"", n);
  LocalFree(text);
  // The trailing break, spaces and period are trimmed: "Text.\r\n" becomes "Text".
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ' ||
                              message.back() == L'.')) {
    message.pop_back();
  }
  if (message.empty()) return "error " + std::to_string(code);
  return Narrow(message);
}

}  // namespace velvo::platform::win32
