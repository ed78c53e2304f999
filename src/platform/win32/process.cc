#include "platform/process.h"

#include "platform/pathText.h"
#include "platform/win32/win.h"
#include "platform/win32/commandLine.h"

#include <objbase.h>
#include <shellapi.h>
// shellapi.h maps ShellExecute to ShellExecuteW, which would rename ours.
#undef ShellExecute

#include <cwctype>
#include <filesystem>
#include <memory>

namespace velvo::platform {
namespace {

using win32::Narrow;
using win32::Widen;

Error lastError(const std::string& what, DWORD code = GetLastError()) {
  return Error(what + ": " + win32::ErrorText(code));
}

struct HandleCloser {
  void operator()(HANDLE h) const {
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The null device, inheritable, for the standard streams a child does not get
// from us.
Handle nullDevice(DWORD access) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE h = CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  return Handle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

// Starts `path` without a console window, its standard input and error on
// NUL and its standard output on `out` (NUL when null). Only these three
// handles are inherited: a pipe end that leaked into a program another
// thread starts at the same moment would keep our read from ever ending.
Error spawn(const std::string& path, const std::vector<std::string>& args, HANDLE out, PROCESS_INFORMATION& pi) {
  Handle in = nullDevice(GENERIC_READ);
  Handle err = nullDevice(GENERIC_WRITE);
  Handle outNull;
  if (!out) {
    outNull = nullDevice(GENERIC_WRITE);
    out = outNull.get();
  }
  if (!in || !err || !out) return lastError("open NUL");

  // A handle may not be listed twice, hence NUL opened once per stream.
  HANDLE inherited[3] = {in.get(), out, err.get()};
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::unique_ptr<char[]> attributeStorage(new char[size]);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeStorage.get());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return lastError("fork/exec " + path);
  const bool listed = UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                                sizeof inherited, nullptr, nullptr);
  if (!listed) {
    const DWORD code = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    return lastError("fork/exec " + path, code);
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = in.get();
  startup.StartupInfo.hStdOutput = out;
  startup.StartupInfo.hStdError = err.get();
  startup.lpAttributeList = attributes;

  const std::wstring application = Widen(path);
  std::vector<std::wstring> argv{application};
  for (const auto& a : args) argv.push_back(Widen(a));
  std::wstring commandLine = win32::JoinCommandLine(argv);

  pi = {};
  const BOOL started =
      CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                     CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                     &startup.StartupInfo, &pi);
  const DWORD code = GetLastError();
  DeleteProcThreadAttributeList(attributes);
  if (!started) return lastError("fork/exec " + path, code);
  return {};
}

bool isFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring lower(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

std::wstring environment(const wchar_t* name) {
  const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  const DWORD got = GetEnvironmentVariableW(name, value.data(), n);
  value.resize(got < n ? got : 0);
  return value;
}

std::vector<std::wstring> splitList(const std::wstring& list) {
  std::vector<std::wstring> out;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(L';', start);
    if (end == std::wstring::npos) end = list.size();
    std::wstring item = list.substr(start, end - start);
    // PATH entries may be quoted to hold a semicolon-free path with blanks.
    if (item.size() >= 2 && item.front() == L'"' && item.back() == L'"') item = item.substr(1, item.size() - 2);
    if (!item.empty()) out.push_back(std::move(item));
    start = end + 1;
  }
  return out;
}

// `name` as given when it exists, else with each extension of PATHEXT, as the
// command interpreter looks: a name that already ends in one of them is tried
// as it is only.
std::wstring withExtension(const std::wstring& candidate, const std::vector<std::wstring>& extensions) {
  const std::wstring low = lower(candidate);
  for (const auto& ext : extensions) {
    if (low.size() > ext.size() && low.compare(low.size() - ext.size(), ext.size(), ext) == 0) {
      return isFile(candidate) ? candidate : std::wstring();
    }
  }
  for (const auto& ext : extensions) {
    if (isFile(candidate + ext)) return candidate + ext;
  }
  return {};
}

// The working folder the shell's execute call is given: ours.
std::wstring currentDirectory() {
  const DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return {};
  std::wstring dir(n, L'\0');
  const DWORD got = GetCurrentDirectoryW(n, dir.data());
  dir.resize(got < n ? got : 0);
  return dir;
}

// ShellExecuteW's result is a number: above 32 it started; at most 32 it is
// one of its own codes, most of them system error codes.
Error shellError(const std::string& what, INT_PTR code) {
  switch (code) {
    case 0:
      return Error(what + ": out of memory or resources");
    case SE_ERR_SHARE:
      return Error(what + ": sharing violation");
    case SE_ERR_ASSOCINCOMPLETE:
    case SE_ERR_NOASSOC:
      return Error(what + ": no program is associated with it");
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY:
      return Error(what + ": the DDE transaction failed");
    case SE_ERR_DLLNOTFOUND:
      return Error(what + ": a library it needs was not found");
    default:
      return lastError(what, static_cast<DWORD>(code));
  }
}

Error shellOpen(const std::wstring& verb, const std::wstring& file, const std::wstring& parameters,
                const std::wstring& directory, int showMode, const std::string& what) {
  // Shell extensions behind the execute call may use COM; the documented
  // set-up is an apartment per calling thread. A thread that has COM in
  // another mode already keeps it.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const INT_PTR rc = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, verb.c_str(), file.c_str(), parameters.empty() ? nullptr : parameters.c_str(),
                    directory.empty() ? nullptr : directory.c_str(), showMode));
  if (SUCCEEDED(com)) CoUninitialize();
  if (rc > 32) return {};
  return shellError(what, rc);
}

// The extensions a program's name may leave out (PATHEXT), in lower case.
std::vector<std::wstring> programExtensions() {
  std::wstring pathext = environment(L"PATHEXT");
  if (pathext.empty()) pathext = L".COM;.EXE;.BAT;.CMD";
  std::vector<std::wstring> extensions;
  for (auto& ext : splitList(pathext)) {
    if (ext.front() != L'.') ext.insert(ext.begin(), L'.');
    extensions.push_back(lower(ext));
  }
  return extensions;
}

}  // namespace

Result<std::string> FindProgram(std::string_view name) {
  const std::wstring n = Widen(name);
  const std::vector<std::wstring> extensions = programExtensions();

  // A name with a folder in it is looked up there only.
  if (n.find_first_of(L"\\/:") != std::wstring::npos) {
    if (auto found = withExtension(n, extensions); !found.empty()) return {Narrow(found), {}};
    return {{}, Error("exec: \"" + std::string(name) + "\": executable file not found")};
  }
  // The current folder is not searched: a program dropped into whatever
  // folder we were started from must never stand in for a system one.
  for (const auto& dir : splitList(environment(L"PATH"))) {
    std::wstring candidate = dir;
    if (candidate.back() != L'\\' && candidate.back() != L'/') candidate += L'\\';
    candidate += n;
    if (auto found = withExtension(candidate, extensions); !found.empty()) return {Narrow(found), {}};
  }
  return {{}, Error("exec: \"" + std::string(name) + "\": executable file not found in %PATH%")};
}

Result<std::string> FindProgram(std::string_view name, const std::vector<std::string>& folders) {
  const std::vector<std::wstring> extensions = programExtensions();
  for (const auto& folder : folders) {
    std::wstring candidate = Widen(folder);
    if (candidate.empty()) continue;
    if (candidate.back() != L'\\' && candidate.back() != L'/') candidate += L'\\';
    candidate += Widen(name);
    if (auto found = withExtension(candidate, extensions); !found.empty()) return {Narrow(found), {}};
  }
  return {{}, Error("exec: \"" + std::string(name) + "\": executable file not found")};
}

ProgramRun RunCollecting(const std::string& path, const std::vector<std::string>& args, const RunOptions& options) {
  ProgramRun run;
  if (options.environment || options.collectErrorOutput) {
    run.err = Error("a program's own environment or standard error is not available on this system");
    return run;
  }
  // The read end stays ours; only the write end is handed to the child.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readRaw = nullptr, writeRaw = nullptr;
  if (!CreatePipe(&readRaw, &writeRaw, &inherit, 0)) {
    run.err = lastError("pipe");
    return run;
  }
  Handle readEnd(readRaw), writeEnd(writeRaw);
  SetHandleInformation(readRaw, HANDLE_FLAG_INHERIT, 0);

  PROCESS_INFORMATION pi{};
  if ((run.err = spawn(path, args, writeRaw, pi))) return run;
  Handle process(pi.hProcess), thread(pi.hThread);
  writeEnd.reset();  // the child's copy is the last: its end is our end of file

  char buf[4096];
  DWORD got = 0;
  while (ReadFile(readRaw, buf, sizeof buf, &got, nullptr) && got > 0) run.output.append(buf, got);

  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD status = 0;
  if (!GetExitCodeProcess(pi.hProcess, &status)) {
    run.err = lastError("wait " + path);
    return run;
  }
  run.status = static_cast<int>(status);
  return run;
}

Result<std::string> RunProgram(const std::string& path, const std::vector<std::string>& args) {
  ProgramRun run = RunCollecting(path, args);
  if (run.err) return {std::move(run.output), run.err};
  if (run.status != 0) {
    return {std::move(run.output), Error("exit status " + std::to_string(static_cast<DWORD>(run.status)))};
  }
  return {std::move(run.output), {}};
}

Error StartProgram(const std::string& path, const std::vector<std::string>& args) {
  PROCESS_INFORMATION pi{};
  if (Error err = spawn(path, args, nullptr, pi)) return err;
  // Nothing waits for it; closing our handles lets the system forget it once
  // it ends.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return {};
}

Error ShellExecute(std::string_view verb, const std::string& path, const std::vector<std::string>& args,
                   int showMode) {
  // The shell takes the parameters as one text and expects them joined by
  // blanks, as given; quoting is the caller's.
  std::string parameters;
  for (const auto& a : args) {
    if (!parameters.empty()) parameters += ' ';
    parameters += a;
  }
  return shellOpen(Widen(verb), Widen(path), Widen(parameters), currentDirectory(), showMode,
                   "ShellExecute " + std::string(verb) + " " + path);
}

// The file's own name for itself: the letter case on disk, long names, links
// followed, without the "\\?\" prefix. Empty when the file cannot be asked.
std::wstring finalPath(const std::wstring& path) {
  Handle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) return {};
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(file.get(), buf.data(), static_cast<DWORD>(buf.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return {};
    if (n < buf.size()) {
      buf.resize(n);
      break;
    }
    buf.resize(n);  // n is the room needed, the terminating null included
  }
  if (buf.starts_with(LR"(\\?\UNC\)")) return LR"(\\)" + buf.substr(8);
  if (buf.starts_with(LR"(\\?\)")) return buf.substr(4);
  return buf;
}

Result<std::string> ExecutablePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {{}, lastError("GetModuleFileName")};
    if (n < buf.size()) {
      buf.resize(n);
      break;
    }
    buf.resize(buf.size() * 2);  // cut short: ask again with more room
  }
  // The module's name is the path as the program was started, in the letter
  // case and with the short names it was typed with. The firewall rule names
  // this path and the check looks for it letter for letter, so every
  // instance gives the file's own name, however it was started.
  if (std::wstring canonical = finalPath(buf); !canonical.empty()) return {Narrow(canonical), {}};
  return {Narrow(buf), {}};
}

bool IsAdministrator() {
  // Only an elevated process may open a physical drive, even just for reading.
  HANDLE drive = CreateFileW(L"\\\\.\\PHYSICALDRIVE0", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  if (drive == INVALID_HANDLE_VALUE) return false;
  CloseHandle(drive);
  return true;
}

Error OpenUrl(const std::string& url) {
  if (!url.starts_with("http://") && !url.starts_with("https://")) return Error("not a web address: " + url);
  return shellOpen(L"open", Widen(url), L"", L"", SW_SHOWNORMAL, "open " + url);
}

Error OpenFolder(const std::string& folder) {
  // An absolute path, so the folder can never read as one of explorer's
  // switches ("/select,...").
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(PathFromUtf8(folder), ec);
  const std::wstring target = ec ? Widen(folder) : absolute.wstring();
  return shellOpen(L"open", L"explorer", win32::QuoteArgument(target), L"", SW_SHOWNORMAL, "open " + folder);
}

}  // namespace velvo::platform
