// The bridge between the page and the backend: one registry of bound methods
// and one event bus, shared by every transport (the desktop window's script
// messages, the browser mode's HTTP), so a method behaves the same in the
// window, in a browser and in a test.
//
// Thread safety: Call and Emit may be called from any thread; calls may
// overlap. Methods are registered before the first call.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/jsonText.h"

namespace velvo::shell {

// Ordered, so records keep their field order on the way to the page.
using Json = velvo::Json;

enum class ArgType { String, Bool, Number, Array, Object, Any };

// The deepest nesting of arrays and objects taken from the page: the
// arguments of a call or an event, their list being the first level. The
// page's own records are flat; a text nested thousands of levels deep would
// run the copies and writers that follow out of stack.
inline constexpr size_t kMaxArgumentDepth = 64;

// Whether arrays and objects in the JSON text nest deeper than `limit`. Read
// from the text before it is parsed (strings skipped as the parser skips
// them), so a refused text costs one pass over its bytes and nothing is built
// from it. Each shell asks this of every message from the page.
bool NestsDeeperThan(std::string_view text, size_t limit);

// A method's outcome: a JSON result (null for none) or an error text that
// makes the page's call fail.
struct CallResult {
  Json result;
  std::optional<std::string> error;
};

class Registry {
 public:
  using Handler = std::function<CallResult(const Json& args)>;
  using Done = std::function<void(CallResult)>;

  // `workers`: how many calls run at once (see CallAsync).
  explicit Registry(size_t workers = 8) : workers_(workers) {}
  ~Registry() { StopCalls(); }
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  void Register(std::string name, std::vector<ArgType> args, Handler handler);

  // Checks the argument count and types, then runs the method. Nothing the
  // method throws escapes: it becomes the call's error.
  CallResult Call(const std::string& name, const Json& args) const;

  // The page's calls, from either shell: run on the registry's fixed set of
  // workers (started with the first call), in arrival order as workers come
  // free; `done` gets the result on the worker. A method may block (a save
  // dialog, a camera that does not answer) without holding up the shell.
  void CallAsync(std::string name, Json args, Done done);
  // The end of the run: calls not yet started are answered with an error,
  // the calls under way are waited for, and later calls are refused at once.
  void StopCalls();

 private:
  struct Method {
    std::vector<ArgType> args;
    Handler handler;
  };
  struct Pending {
    std::string name;
    Json args;
    Done done;
  };
  void work();

  std::map<std::string, Method> methods_;
  const size_t workers_;
  std::mutex callsMutex_;  // guards the fields below
  std::condition_variable callsWake_;
  std::deque<Pending> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// A listener's registration. Ending it (reset or destruction) removes the
// listener and waits for a delivery to it that is under way, so whatever the
// listener captured may be destroyed right afterwards. A listener must not end
// its own subscription.
class Subscription {
 public:
  struct Entry {
    std::mutex mutex;  // held while the listener runs; guards active
    bool active = true;
    std::function<void(const Json&)> listener;
  };
  Subscription() = default;
  explicit Subscription(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
  Subscription(Subscription&&) noexcept = default;
  Subscription& operator=(Subscription&& other) noexcept {
    reset();
    entry_ = std::move(other.entry_);
    return *this;
  }
  ~Subscription() { reset(); }
  void reset();

 private:
  std::shared_ptr<Entry> entry_;
};

// Named events with one JSON argument, from the backend to every connected
// page, and from the page to the backend's listeners.
class EventBus {
 public:
  using Listener = std::function<void(const Json& argument)>;
  // The argument's JSON text, encoded once per event and shared by every
  // sink (a camera list of thousands goes to every page without a copy each).
  using Encoded = std::shared_ptr<const std::string>;
  using Sink = std::function<void(const std::string& name, const Encoded& encoded)>;

  // Backend -> pages.
  void Emit(const std::string& name, const Json& argument);
  // The same with the argument's JSON text made by the caller (the camera
  // list, written from texts the store keeps).
  void EmitEncoded(const std::string& name, std::string encoded);
  // A transport that delivers events to its pages; returns a handle for RemoveSink.
  int AddSink(Sink sink);
  void RemoveSink(int handle);

  // Page -> backend. The listener stays registered while the subscription lives.
  [[nodiscard]] Subscription On(const std::string& name, Listener listener);
  void Deliver(const std::string& name, const Json& argument);

 private:
  std::mutex mutex_;  // guards the maps below
  std::map<int, Sink> sinks_;
  int nextSink_ = 1;
  std::map<std::string, std::vector<std::weak_ptr<Subscription::Entry>>> listeners_;
};

}  // namespace velvo::shell
