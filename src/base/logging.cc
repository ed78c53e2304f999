/*
 * Implements the structured log. Logger::Format builds one JSON line by hand: time, level, source
 * function, file and line, message and each attribute, with strings escaped but not HTML-escaped.
 * Write checks the threshold, formats without a lock and passes the line to every sink under
 * writeMutex_. Default returns the current logger through an atomic pointer, set on first use to a
 * standard-error logger at info level. SetDefault replaces it while keeping every installed logger
 * alive.
 */
#include "base/logging.h"

#include <cstdio>
#include <ctime>

#include "base/jsonText.h"

namespace velvo::logging {

std::string_view LevelName(Level level) {
  switch (level) {
    case Level::Trace: return "TRACE";
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Warn: return "WARN";
    case Level::Error: return "ERROR";
    case Level::Fatal: return "FATAL";
  }
  // Reached only for a value outside the named levels, which a cast to Level can produce.
  return "INFO";
}

std::string QualifiedFunctionName(std::string_view sig) {
  // Drop a template's " [with T = ...]" tail.
  if (!sig.empty() && sig.back() == ']') {
    // Example: "void f(T) [with T = int]" loses its bracketed tail before the parameter list is
    // looked for.
    if (size_t with = sig.rfind(" [with "); with != std::string_view::npos) sig = sig.substr(0, with);
  }
  // Drop qualifiers after the parameter list (const, noexcept, &).
  size_t close = sig.rfind(')');
  if (close == std::string_view::npos) return std::string(sig);
  std::string_view tail = sig.substr(close + 1);
  // A <, > or : after the last ) means that ) does not close a plain parameter list, so the
  // signature is returned whole.
  if (tail.find_first_of("<>:") != std::string_view::npos) return std::string(sig);  // lambdas and the like
  // Find the '(' that opens the parameter list.
  int depth = 0;
  size_t open = std::string_view::npos;
  // Scanning back from the closing parenthesis, nested parentheses such as a function-pointer
  // parameter raise depth; the ( that brings it back to zero opens the list.
  for (size_t i = close + 1; i-- > 0;) {
    if (sig[i] == ')') ++depth;
    if (sig[i] == '(' && --depth == 0) {
      open = i;
      break;
    }
  }
  if (open == std::string_view::npos) return std::string(sig);
  std::string_view head = sig.substr(0, open);
  // The name starts after the last blank outside template brackets (the blank
  // that ends the return type).
  int angle = 0;
  // Blanks inside template brackets are skipped: in "std::map<int, int> ns::f", the blank after
  // "int," has angle nonzero, and the name found is "ns::f".
  for (size_t i = head.size(); i-- > 0;) {
    char c = head[i];
    if (c == '>') ++angle;
    if (c == '<') --angle;
    if (c == ' ' && angle == 0) return std::string(head.substr(i + 1));
  }
  return std::string(head);
}

std::string FormatTime(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto sinceEpoch = when.time_since_epoch();
  auto secs = duration_cast<seconds>(sinceEpoch);
  auto nanos = duration_cast<nanoseconds>(sinceEpoch - secs).count();
  // duration_cast truncates toward zero, so before the epoch the remainder is negative. Example:
  // -1.5 s gives secs -1 and nanos -500000000, corrected here to -2 s and 500000000.
  if (nanos < 0) {
    nanos += 1'000'000'000;
    secs -= seconds(1);
  }
  const std::time_t t = static_cast<std::time_t>(secs.count());
  std::tm local{};
  long offset = 0;
#ifdef _WIN32
  localtime_s(&local, &t);
  std::tm asUtc = local;
  offset = static_cast<long>(_mkgmtime(&asUtc) - t);  // local wall clock read as UTC, minus the instant
#else
  localtime_r(&t, &local);
  // tm_gmtoff is seconds east of UTC, the same sign as the Windows computation above.
  offset = local.tm_gmtoff;
#endif
  char buf[64];
  size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
  std::string out(buf, n);
  // A whole second gets no fraction; otherwise nine digits with trailing zeros dropped, so
  // 120000000 ns becomes ".12".
  if (nanos != 0) {
    char frac[32];
    std::snprintf(frac, sizeof frac, ".%09lld", static_cast<long long>(nanos));
    std::string f(frac);
    while (f.back() == '0') f.pop_back();
    out += f;
  }
  // Zero offset is written as Z; otherwise the sign, hours and minutes, e.g. 19800 s becomes
  // +05:30.
  if (offset == 0) {
    out += 'Z';
  } else {
    const char sign = offset < 0 ? '-' : '+';
    const long a = offset < 0 ? -offset : offset;
    std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", sign, a / 3600, (a % 3600) / 60);
    out += buf;
  }
  return out;
}

Logger::Logger(Level threshold, std::vector<Sink> sinks, Clock clock)
    : threshold_(static_cast<int>(threshold)), sinks_(std::move(sinks)), clock_(std::move(clock)) {
  // Without a clock given, records carry the system clock's time.
  if (!clock_) clock_ = [] { return std::chrono::system_clock::now(); };
}

std::string Logger::Format(Level level, const Message& message, const Attrs& attrs) const {
  std::string line;
  line.reserve(256);
  // Strings go through AppendString without HTML escaping, so < and & stay readable, while control
  // characters and invalid UTF-8 are still escaped.
  const auto str = [&](std::string_view s) { jsontext::AppendString(line, s, false); };
  line += "{\"time\":";
  str(FormatTime(clock_()));
  line += ",\"level\":";
  str(LevelName(level));
  line += ",\"source\":{\"function\":";
  str(QualifiedFunctionName(message.where.function_name()));
  line += ",\"file\":";
  str(message.where.file_name());
  line += ",\"line\":";
  line += std::to_string(message.where.line());
  line += "},\"msg\":";
  str(message.text);
  for (const auto& [key, value] : attrs) {
    line += ',';
    str(key);
    line += ':';
    line += jsontext::Encode(value, {.indent = 0, .escapeHtml = false});
  }
  line += "}\n";
  return line;
}

void Logger::Write(Level level, const Message& message, const Attrs& attrs) {
  // Checked here too, so a direct call to Write honours the threshold as Log does.
  if (!Enabled(level)) return;
  // Formatting happens outside the lock, so only the sink calls are serialised.
  const std::string line = Format(level, message, attrs);
  std::lock_guard lock(writeMutex_);
  for (const auto& sink : sinks_) sink(line);
}

namespace {

std::shared_ptr<Logger> makeStandardErrorLogger() {
  // Standard error is unbuffered: each record is written at once.
  return std::make_shared<Logger>(Level::Info, std::vector<Logger::Sink>{[](std::string_view line) {
                                    std::fwrite(line.data(), 1, line.size(), stderr);
                                  }});
}

// The installed loggers are kept for the life of the process, so a reference
// handed out by Default() never dangles while another thread installs a new one.
std::mutex installMutex;
std::vector<std::shared_ptr<Logger>>& installed() {
  static std::vector<std::shared_ptr<Logger>> all{makeStandardErrorLogger()};
  return all;
}
std::atomic<Logger*> current{nullptr};

}  // namespace

Logger& Default() {
  // Once set, the pointer is read without the lock. The second load under the lock ensures that
  // only one thread picks the first installed logger.
  Logger* logger = current.load(std::memory_order_acquire);
  if (logger) return *logger;
  std::lock_guard lock(installMutex);
  logger = current.load(std::memory_order_acquire);
  if (!logger) {
    logger = installed().front().get();
    current.store(logger, std::memory_order_release);
  }
  return *logger;
}

void SetDefault(std::shared_ptr<Logger> logger) {
  std::lock_guard lock(installMutex);
  // Kept in installed() for the life of the process, so a thread still using the previous
  // Default() reference can finish with it.
  installed().push_back(logger);
  current.store(logger.get(), std::memory_order_release);
}

void ErrorWithDetail(const Message& what, const velvo::Error& err) {
  // Two records: first `what`, then the detail line at the same source position; the detail's
  // final line feed is escaped as \n inside the msg string.
  Log(Level::Error, what);
  const std::string detail = ErrorDetail(err);
  Log(Level::Error, Message(detail, what.where));
}

}  // namespace velvo::logging
