// Stands in for a system program (netsh, powershell) in the installer test:
// appends its own command line, as UTF-8, to "calls.log" in the folder it
// lives in, one line per call, and succeeds. Copied under each name it
// stands in for, into a folder that comes first on the search path.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain() {
  std::wstring log(MAX_PATH, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, log.data(), static_cast<DWORD>(log.size()));
  if (n == 0 || n >= log.size()) return 1;
  log.resize(n);
  log.erase(log.find_last_of(L'\\') + 1);
  log += L"calls.log";

  const wchar_t* line = GetCommandLineW();
  const int size = WideCharToMultiByte(CP_UTF8, 0, line, -1, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(size > 0 ? size - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line, -1, text.data(), size, nullptr, nullptr);

  FILE* f = _wfopen(log.c_str(), L"ab");
  if (!f) return 1;
  std::fprintf(f, "%s\n", text.c_str());
  return std::fclose(f) == 0 ? 0 : 1;
}
