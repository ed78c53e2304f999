// What every Windows platform file needs: the system headers in the order
// Winsock requires (winsock2.h before windows.h) and without the min/max
// macros that would break std::min, plus the conversion between the program's
// UTF-8 text and the UTF-16 text of the Windows API.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <string>
#include <string_view>

namespace velvo::platform::win32 {

// UTF-8 to UTF-16 and back. Ill-formed input does not fail: its bad
// sequences become U+FFFD, as the system's own conversion makes them.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// The system's text for an error code (GetLastError, WSAGetLastError and
// the like), in UTF-8 without the trailing line break; "error N" when the
// system has none. `module` names a DLL whose own messages come first
// (WinHTTP keeps its messages in winhttp.dll).
std::string ErrorText(DWORD code, const wchar_t* module = nullptr);

}  // namespace velvo::platform::win32
