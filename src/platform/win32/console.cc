#include "platform/console.h"

#include "platform/win32/win.h"

#include <algorithm>
#include <climits>
#include <string>

namespace velvo::platform {
namespace {

void writeAll(DWORD which, std::string_view text) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;  // a windowed process has none
  // A console shows bytes in its own code page, not UTF-8; it is given the
  // text as UTF-16 instead. Pipes and files get the bytes as they are.
  if (DWORD mode = 0; GetConsoleMode(handle, &mode)) {
    std::wstring wide = win32::Widen(text);
    std::wstring_view rest = wide;
    while (!rest.empty()) {
      DWORD written = 0;
      if (!WriteConsoleW(handle, rest.data(), static_cast<DWORD>(std::min<size_t>(rest.size(), 16 * 1024)), &written,
                         nullptr) ||
          written == 0) {
        return;
      }
      rest.remove_prefix(written);
    }
    return;
  }
  while (!text.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle, text.data(), static_cast<DWORD>(std::min<size_t>(text.size(), 1u << 30)), &written,
                   nullptr) ||
        written == 0) {
      return;  // a closed or broken stream loses the text; logging never fails its caller
    }
    text.remove_prefix(written);
  }
}

}  // namespace

void WriteStandardOutput(std::string_view text) { writeAll(STD_OUTPUT_HANDLE, text); }
void WriteStandardError(std::string_view text) { writeAll(STD_ERROR_HANDLE, text); }

// A write to a closed pipe fails with an error here; no signal ends the process.
void KeepRunningWhenOutputCloses() {}

// A program without a console of its own (netsh started with CREATE_NO_WINDOW)
// still writes in the code page a new console would get: the OEM one.
unsigned ConsoleOutputCodePage() { return GetOEMCP(); }

Result<std::string> DecodeConsoleOutput(std::string_view bytes, unsigned codePage) {
  if (!IsValidCodePage(codePage)) return {{}, Error("code page " + std::to_string(codePage) + " is not installed")};
  if (bytes.empty()) return {};
  if (bytes.size() > INT_MAX) return {{}, Error("console output too long to decode")};
  const int size = static_cast<int>(bytes.size());
  const int n = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
  if (n == 0) {
    return {{}, Error("code page " + std::to_string(codePage) + ": " + win32::ErrorText(GetLastError()))};
  }
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), size, wide.data(), n);
  return {win32::Narrow(wide), {}};
}

namespace {
bool isConsole(DWORD which) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}
}  // namespace

bool StandardInputIsTerminal() { return isConsole(STD_INPUT_HANDLE); }
bool StandardErrorIsTerminal() { return isConsole(STD_ERROR_HANDLE); }

Result<std::string> ReadSecretLine() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return {{}, Error("standard input is closed")};
  std::string line;
  bool ended = false;
  if (DWORD before = 0; GetConsoleMode(input, &before)) {
    // A console: echo off for the line, read as UTF-16 (the console's code
    // page would garble anything beyond ASCII).
    SetConsoleMode(input, (before & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT);
    std::wstring wide;
    for (;;) {
      wchar_t c = 0;
      DWORD read = 0;
      if (!ReadConsoleW(input, &c, 1, &read, nullptr) || read == 0) break;
      ended = true;
      if (c == L'\n') break;
      wide.push_back(c);
    }
    SetConsoleMode(input, before);
    writeAll(STD_ERROR_HANDLE, "\n");  // the Enter key was not shown
    line = win32::Narrow(wide);
  } else {
    for (;;) {
      char c = 0;
      DWORD read = 0;
      if (!ReadFile(input, &c, 1, &read, nullptr) || read == 0) break;
      ended = true;
      if (c == '\n') break;
      line.push_back(c);
    }
  }
  if (!ended) return {{}, Error("standard input is closed")};
  if (line.ends_with('\r')) line.pop_back();
  return {std::move(line), {}};
}

}  // namespace velvo::platform
