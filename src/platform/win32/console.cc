#include "platform/console.h"

#include <windows.h>

namespace velvo::platform {
namespace {

void writeAll(DWORD which, std::string_view text) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;  // a windowed process has none
  while (!text.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) return;
    text.remove_prefix(written);
  }
}

}  // namespace

void WriteStandardOutput(std::string_view text) { writeAll(STD_OUTPUT_HANDLE, text); }
void WriteStandardError(std::string_view text) { writeAll(STD_ERROR_HANDLE, text); }

}  // namespace velvo::platform
