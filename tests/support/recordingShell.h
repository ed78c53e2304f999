// A shell for tests: remembers what the application asked of it and records
// every event the backend emits.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "shell/bridge.h"
#include "shell/shell.h"

namespace velvo::testing {

class RecordingShell : public shell::Shell {
 public:
  explicit RecordingShell(shell::EventBus& events) {
    // Each emission is parsed back from its encoded text, so tests compare JSON values rather than
    // strings; the sink keeps a pointer to this object, so the bus must not emit once it is gone.
    events.AddSink([this](const std::string& name, const shell::EventBus::Encoded& encoded) {
      std::lock_guard lock(mutex);
      emitted.emplace_back(name, shell::Json::parse(*encoded));
    });
  }

  // Answers with whatever the test stored; WindowSetPosition writes movedTo and never changes
  // position, so a move does not alter later answers here.
  std::pair<int, int> WindowPosition() override { return position; }
  void WindowSetPosition(int x, int y) override {
    std::lock_guard lock(mutex);
    movedTo = {x, y};
  }
  void WindowShow() override {
    std::lock_guard lock(mutex);
    shown = true;
  }
  void WindowUnminimise() override {
    std::lock_guard lock(mutex);
    unminimised = true;
  }
  bool WindowFittedToScreen() override { return fitted; }
  // Keeps every options object in call order and answers with savePath and no error; the unnamed
  // second argument is ignored.
  Result<shell::SaveTarget> SaveFileDialog(const shell::SaveDialogOptions& options, const std::string&) override {
    std::lock_guard lock(mutex);
    dialogs.push_back(options);
    return {shell::SaveTarget{.path = savePath}, {}};
  }
  void BrowserOpenURL(const std::string& url) override {
    std::lock_guard lock(mutex);
    opened.push_back(url);
  }
  void Quit() override {}

  // Returns copies of the matching arguments in emission order, or an empty vector when that event
  // never fired.
  std::vector<shell::Json> Events(const std::string& name) {
    std::lock_guard lock(mutex);
    std::vector<shell::Json> out;
    for (const auto& [n, arg] : emitted)
      if (n == name) out.push_back(arg);
    return out;
  }

  std::mutex mutex;
  std::pair<int, int> position{0, 0};
  // Starts at (-1,-1), so a test can tell whether a move to a real position was requested.
  std::pair<int, int> movedTo{-1, -1};
  bool shown = false;
  bool unminimised = false;
  bool fitted = false;  // what WindowFittedToScreen answers
  std::string savePath;  // what the "user" picks; "" cancels
  std::vector<shell::SaveDialogOptions> dialogs;
  std::vector<std::string> opened;
  std::vector<std::pair<std::string, shell::Json>> emitted;
};

}  // namespace velvo::testing
