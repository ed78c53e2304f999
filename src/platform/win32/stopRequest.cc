#include "platform/stopRequest.h"

#include "platform/win32/win.h"

#include <thread>

namespace velvo::platform {
namespace {

// Set once, before any thread that reads it exists.
std::function<void()>& stopRequested() {
  static std::function<void()> stop;
  return stop;
}

// The system ends the process as soon as this returns, or once its time is
// up: main's return ends it first, after the run's end.
[[noreturn]] void stopAndHoldUntilTheProcessEnds() {
  stopRequested()();
  for (;;) Sleep(INFINITE);
}

BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      stopRequested()();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      stopAndHoldUntilTheProcessEnds();
    default:
      return FALSE;
  }
}

LRESULT CALLBACK onSessionMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_QUERYENDSESSION) return TRUE;
  if (message == WM_ENDSESSION && wParam) stopAndHoldUntilTheProcessEnds();
  return DefWindowProcW(window, message, wParam, lParam);
}

// A process that has loaded user32 (the shell's functions do) hears of the
// session's end by window messages, not by the console's handler: a hidden
// top-level window receives them (a message-only window gets no broadcasts).
void watchSessionEnd() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = onSessionMessage;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = L"VelvoSessionEnd";
  if (!RegisterClassW(&windowClass)) return;
  if (!CreateWindowExW(0, windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance,
                       nullptr)) {
    return;  // no desktop to belong to (a service): the console's handler hears the session's end
  }
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
}

}  // namespace

void OnStopRequest(std::function<void()> stop) {
  stopRequested() = std::move(stop);
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
  std::thread(watchSessionEnd).detach();
}

}  // namespace velvo::platform
