// Helpers for the tests of the Windows platform files.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include <stdlib.h>

namespace velvo::platform::win32::testing {

// Sets (or, with nullptr, removes) a variable of the process environment for
// the life of the object. _wputenv_s changes both the C runtime's copy and the
// system's, so _wgetenv and GetEnvironmentVariableW read the same.
class ScopedEnv {
 public:
  ScopedEnv(const wchar_t* name, const wchar_t* value) : name_(name) {
    if (const wchar_t* old = _wgetenv(name)) saved_ = old;
    _wputenv_s(name, value ? value : L"");
  }
  ~ScopedEnv() { _wputenv_s(name_.c_str(), saved_ ? saved_->c_str() : L""); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::wstring name_;
  std::optional<std::wstring> saved_;
};

// Waits until `done` holds or a generous deadline passes; says which. Never
// a measure of speed: the deadline only keeps a broken build from hanging.
template <class Pred>
bool Eventually(Pred done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace velvo::platform::win32::testing
