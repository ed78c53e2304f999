/*
 * Implements the bridge's method registry and event bus. CallAsync queues page calls under
 * callsMutex_ for worker threads started on the first call. Each worker runs Call, which checks
 * the name, the argument count and the types before running the handler, and turns anything thrown
 * into an error. StopCalls sets stopping_, answers the queued calls and joins the workers. Emit
 * and EmitEncoded send one shared encoding to every sink. Deliver runs the page's events through
 * listeners held by weak pointers, each under its entry's mutex, so ending a Subscription waits
 * for a delivery that is under way.
 */
#include "shell/bridge.h"

#include <cstdio>

#include "base/jsonText.h"

namespace velvo::shell {
namespace {

const char* typeName(ArgType t) {
  switch (t) {
    case ArgType::String: return "a string";
    case ArgType::Bool: return "a boolean";
    case ArgType::Number: return "a number";
    case ArgType::Array: return "a list";
    case ArgType::Object: return "an object";
    case ArgType::Any: return "a value";
  }
  // Reached only for a value outside the enum.
  return "a value";
}

bool fits(ArgType t, const Json& v) {
  switch (t) {
    case ArgType::String: return v.is_string();
    case ArgType::Bool: return v.is_boolean();
    case ArgType::Number: return v.is_number();
    case ArgType::Array: return v.is_array();
    case ArgType::Object: return v.is_object();
    case ArgType::Any: return true;
  }
  return false;
}

}  // namespace

// One pass that stops as soon as the limit is passed. Example: "[[]]" with limit 1 gives depth 1,
// then 2, which is over 1, so true. A string left open runs to the end of the text and adds no
// depth.
bool NestsDeeperThan(std::string_view text, size_t limit) {
  size_t depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Skipping the escaped character keeps \" from ending the string.
        ++i;  // the escaped character, a quote included
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

void Registry::Register(std::string name, std::vector<ArgType> args, Handler handler) {
  // A second registration under the same name replaces the first. No lock is taken here, so
  // methods must be registered before calls begin.
  methods_[std::move(name)] = Method{std::move(args), std::move(handler)};
}

void Registry::CallAsync(std::string name, Json args, Done done) {
  {
    std::lock_guard lock(callsMutex_);
    if (!stopping_) {
      if (threads_.empty()) {
        // Workers start under the lock with the first call, so a burst of calls makes no more than
        // workers_ threads.
        for (size_t i = 0; i < workers_; ++i) threads_.emplace_back([this] { work(); });
      }
      queue_.push_back(Pending{std::move(name), std::move(args), std::move(done)});
      callsWake_.notify_one();
      return;
    }
  }
  // The lock is already released, so a done that calls CallAsync again does not deadlock; when
  // stopping, done runs on the caller's thread.
  done(CallResult{nullptr, "the program is ending"});
}

void Registry::StopCalls() {
  std::deque<Pending> dropped;
  {
    std::lock_guard lock(callsMutex_);
    stopping_ = true;
    // Swapping the queue out under the lock lets the dropped calls be answered outside the lock,
    // on this thread.
    dropped.swap(queue_);
  }
  callsWake_.notify_all();
  for (auto& p : dropped) p.done(CallResult{nullptr, "the program is ending"});
  // Idle workers wake, find stopping_ set and the queue empty, and return; the join waits for the
  // calls under way. A second call, such as the one from the destructor, finds nothing to do.
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
  threads_.clear();
}

void Registry::work() {
  std::unique_lock lock(callsMutex_);
  for (;;) {
    callsWake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, nothing left
    Pending call = std::move(queue_.front());
    queue_.pop_front();
    // The lock is released during the call, so other workers and CallAsync are not held up by a
    // slow method.
    lock.unlock();
    call.done(Call(call.name, call.args));
    lock.lock();
  }
}

// The first check that fails gives the error. Example: with {String, Number} registered, the
// arguments ["a","b"] give "argument 2 of method 'X' must be a number".
CallResult Registry::Call(const std::string& name, const Json& args) const {
  auto it = methods_.find(name);
  if (it == methods_.end()) return {nullptr, "unknown method '" + name + "'"};
  const Method& m = it->second;
  if (!args.is_array()) return {nullptr, "arguments to method '" + name + "' must be a list"};
  if (args.size() != m.args.size()) {
    // A very long name cuts the text at 255 characters.
    char text[256];
    std::snprintf(text, sizeof text, "received %zu arguments to method '%s', expected %zu", args.size(),
                  name.c_str(), m.args.size());
    return {nullptr, std::string(text)};
  }
  for (size_t i = 0; i < args.size(); ++i) {
    if (!fits(m.args[i], args[i])) {
      return {nullptr, "argument " + std::to_string(i + 1) + " of method '" + name + "' must be " +
                           typeName(m.args[i])};
    }
  }
  try {
    return m.handler(args);
  } catch (const std::exception& e) {
    return {nullptr, std::string("method '") + name + "' failed: " + e.what()};
  } catch (...) {
    return {nullptr, "method '" + name + "' failed"};
  }
}

void EventBus::Emit(const std::string& name, const Json& argument) {
  {
    std::lock_guard lock(mutex_);
    // With no sink, the argument is never encoded.
    if (sinks_.empty()) return;
  }
  EmitEncoded(name, jsontext::Encode(argument));
}

void EventBus::EmitEncoded(const std::string& name, std::string text) {
  std::vector<Sink> sinks;
  {
    std::lock_guard lock(mutex_);
    // Sinks are copied and called outside the lock, so a sink may add or remove sinks; a sink
    // removed after the copy still gets this event.
    for (const auto& [_, sink] : sinks_) sinks.push_back(sink);
  }
  if (sinks.empty()) return;
  const Encoded encoded = std::make_shared<const std::string>(std::move(text));
  for (const auto& sink : sinks) sink(name, encoded);
}

int EventBus::AddSink(Sink sink) {
  std::lock_guard lock(mutex_);
  // Handles count up from 1 and are not reused while the count lasts; RemoveSink of an unknown
  // handle erases nothing.
  sinks_[nextSink_] = std::move(sink);
  return nextSink_++;
}

void EventBus::RemoveSink(int handle) {
  std::lock_guard lock(mutex_);
  sinks_.erase(handle);
}

void Subscription::reset() {
  if (!entry_) return;
  {
    // Clearing active under the entry's mutex makes a Deliver that already holds the entry skip
    // it.
    std::lock_guard lock(entry_->mutex);  // waits for a delivery under way
    entry_->active = false;
  }
  entry_.reset();
}

Subscription EventBus::On(const std::string& name, Listener listener) {
  auto entry = std::make_shared<Subscription::Entry>();
  entry->listener = std::move(listener);
  std::lock_guard lock(mutex_);
  auto& list = listeners_[name];
  // Expired entries for this name are pruned on each registration, so the list does not grow with
  // ended subscriptions.
  std::erase_if(list, [](const auto& weak) { return weak.expired(); });
  list.push_back(entry);
  return Subscription(std::move(entry));
}

void EventBus::Deliver(const std::string& name, const Json& argument) {
  std::vector<std::shared_ptr<Subscription::Entry>> listeners;
  {
    std::lock_guard lock(mutex_);
    if (auto it = listeners_.find(name); it != listeners_.end()) {
      for (const auto& weak : it->second) {
        // Strong pointers taken under the lock keep entries alive after the lock is released;
        // listeners run outside it, so they may call On or Emit.
        if (auto entry = weak.lock()) listeners.push_back(std::move(entry));
      }
    }
  }
  for (const auto& entry : listeners) {
    // This mutex also keeps one listener from running on two delivering threads at once.
    std::lock_guard lock(entry->mutex);
    if (!entry->active) continue;
    try {
      entry->listener(argument);
    } catch (...) {
      // A listener's failure is its own; the page's emit goes on.
    }
  }
}

}  // namespace velvo::shell
