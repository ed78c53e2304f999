// The process-wide structured log: one JSON object per line, with time, level,
// source position, message and the call's key-value pairs, written to standard
// output and to a size-rotated file beside the settings.
//
//   logging::Error("Remove Cam from settings", "ip", camera.IP);
//
// Thread safety: every function here may be called from any thread. A record is
// formatted and written as one unit, so lines never interleave.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace velvo::logging {

enum class Level : int { Trace = -8, Debug = -4, Info = 0, Warn = 4, Error = 8, Fatal = 12 };
std::string_view LevelName(Level level);

using Value = nlohmann::ordered_json;
using Attrs = std::vector<std::pair<std::string, Value>>;

// A message text with the position of the call that logs it.
struct Message {
  template <class Text>
    requires std::is_convertible_v<const Text&, std::string_view>
  Message(const Text& text, std::source_location where = std::source_location::current())
      : text(text), where(where) {}
  std::string_view text;
  std::source_location where;
};

// "velvo::settings::Store::Save" from the compiler's full signature.
std::string QualifiedFunctionName(std::string_view signature);

// RFC 3339 in local time, nanoseconds with trailing zeros dropped.
std::string FormatTime(std::chrono::system_clock::time_point when);

class Logger {
 public:
  using Sink = std::function<void(std::string_view line)>;
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  explicit Logger(Level threshold, std::vector<Sink> sinks, Clock clock = {});

  bool Enabled(Level level) const {
    return static_cast<int>(level) >= threshold_.load(std::memory_order_relaxed);
  }
  void SetThreshold(Level level) { threshold_.store(static_cast<int>(level), std::memory_order_relaxed); }

  // Formats one record and hands it, whole, to every sink in order.
  void Write(Level level, const Message& message, const Attrs& attrs);
  std::string Format(Level level, const Message& message, const Attrs& attrs) const;

 private:
  std::atomic<int> threshold_;
  std::vector<Sink> sinks_;
  Clock clock_;
  std::mutex writeMutex_;  // one record at a time through all sinks
};

// The log every call below writes to. Before one is installed, records go to
// standard error at info level.
Logger& Default();
void SetDefault(std::shared_ptr<Logger> logger);

template <class T>
Value ToValue(const T& value) {
  if constexpr (std::is_same_v<T, velvo::Error>) {
    return value.Message();
  } else {
    return Value(value);
  }
}

namespace detail {
inline void collect(Attrs&) {}
template <class K, class V, class... Rest>
void collect(Attrs& attrs, const K& key, const V& value, const Rest&... rest) {
  attrs.emplace_back(std::string(key), ToValue(value));
  collect(attrs, rest...);
}
}  // namespace detail

template <class... KV>
void Log(Level level, const Message& message, const KV&... keyValues) {
  static_assert(sizeof...(KV) % 2 == 0, "log attributes come as key, value pairs");
  Logger& logger = Default();
  if (!logger.Enabled(level)) return;
  Attrs attrs;
  attrs.reserve(sizeof...(KV) / 2);
  detail::collect(attrs, keyValues...);
  logger.Write(level, message, attrs);
}

template <class... KV> void Trace(const Message& m, const KV&... kv) { Log(Level::Trace, m, kv...); }
template <class... KV> void Debug(const Message& m, const KV&... kv) { Log(Level::Debug, m, kv...); }
template <class... KV> void Info(const Message& m, const KV&... kv) { Log(Level::Info, m, kv...); }
template <class... KV> void Warn(const Message& m, const KV&... kv) { Log(Level::Warn, m, kv...); }
template <class... KV> void Error(const Message& m, const KV&... kv) { Log(Level::Error, m, kv...); }
template <class... KV> void Fatal(const Message& m, const KV&... kv) { Log(Level::Fatal, m, kv...); }

// Logs `what` at error level, then the error's detail form as a line of its own.
void ErrorWithDetail(const Message& what, const velvo::Error& err);

}  // namespace velvo::logging
