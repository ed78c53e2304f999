#include "shell/webview2/windowDispatcher.h"

#include "platform/win32/win.h"

namespace velvo::shell::webview2 {
namespace {

constexpr UINT kWakeUp = WM_APP + 1;
constexpr wchar_t kClassName[] = L"VelvoWindowDispatcher";

LRESULT CALLBACK dispatcherProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kWakeUp) {
    if (auto* self = reinterpret_cast<WindowDispatcher*>(GetWindowLongPtrW(window, GWLP_USERDATA))) self->Drain();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool registerClass() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = dispatcherProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kClassName;
  return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

WindowDispatcher::~WindowDispatcher() {
  if (window_ && OnWindowThread()) Settle();
}

bool WindowDispatcher::Open() {
  return Accept([this] {
    if (!registerClass()) return false;
    HWND window = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (!window) return false;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    window_ = window;
    return true;
  });
}

void WindowDispatcher::Settle() {
  if (!window_) return;
  HWND window = static_cast<HWND>(window_);
  // A wake-up still queued finds an empty queue; taking it out here keeps it
  // from reaching a window that is gone.
  MSG message;
  while (PeekMessageW(&message, window, kWakeUp, kWakeUp, PM_REMOVE)) DispatchMessageW(&message);
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  DestroyWindow(window);
  window_ = nullptr;
  LeaveThread();
}

// One wake-up message per task (see DrainOne); at most one waits in the
// thread's queue. PostMessage fails when that queue is full.
bool WindowDispatcher::Wake() { return PostMessageW(static_cast<HWND>(window_), kWakeUp, 0, 0); }

}  // namespace velvo::shell::webview2
