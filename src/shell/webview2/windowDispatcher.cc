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
  std::lock_guard lock(mutex_);
  if (accepting_ || !registerClass()) return false;
  HWND window = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                                nullptr);
  if (!window) return false;
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  window_ = window;
  windowThread_ = std::this_thread::get_id();
  accepting_ = true;
  return true;
}

std::deque<WindowDispatcher::Task> WindowDispatcher::Close() {
  std::deque<Task> rest;
  std::lock_guard lock(mutex_);
  accepting_ = false;
  rest.swap(queue_);
  return rest;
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
  windowThread_ = std::thread::id();
}

bool WindowDispatcher::Post(Task task) {
  std::lock_guard lock(mutex_);
  if (!accepting_) return false;
  queue_.push_back(std::move(task));
  if (!wakeupPending_) {
    if (!PostMessageW(static_cast<HWND>(window_), kWakeUp, 0, 0)) {
      queue_.pop_back();  // the thread's message queue is full: the work cannot arrive
      return false;
    }
    wakeupPending_ = true;
  }
  return true;
}

void WindowDispatcher::Drain() {
  Task task;
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) {
      wakeupPending_ = false;
      return;
    }
    task = std::move(queue_.front());
    queue_.pop_front();
    // One task per wake-up: the next one is woken for before this one runs,
    // so a task that runs a message loop of its own (the modal save dialog)
    // does not hold up the work behind it, which still runs in order.
    if (queue_.empty() || !PostMessageW(static_cast<HWND>(window_), kWakeUp, 0, 0)) wakeupPending_ = false;
  }
  task();
}

}  // namespace velvo::shell::webview2
