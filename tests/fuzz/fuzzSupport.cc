/*
 * Gives every fuzz target its stopping check, a logger that writes nothing, one scratch folder per
 * process, Services that stay offline and the input splitter. Fail prints to stderr and aborts.
 * ScratchFolder builds its folder on the first call only, after sweeping away folders left by
 * processes that have ended. OfflineServices appends sent datagrams to the caller's vector, which
 * must outlive the Services value it returns.
 */
#include "fuzzSupport.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "backend/requests/encoding.h"
#include "base/logging.h"

namespace velvo::fuzz {

void Fail(const char* file, int line, const char* condition, const std::string& detail) {
  std::fprintf(stderr, "\n%s:%d: check failed: %s\n  %s\n", file, line, condition, detail.c_str());
  // std::abort raises SIGABRT, which libFuzzer reports as a crash and keeps the input for.
  std::abort();
}

void QuietLog(std::function<void(std::string_view line)> watch) {
  std::vector<logging::Logger::Sink> sinks;
  // The level is Trace, so every record is formatted; the sink checks `watch` because calling an
  // empty std::function would throw bad_function_call.
  sinks.emplace_back([watch = std::move(watch)](std::string_view line) {
    if (watch) watch(line);
  });
  logging::SetDefault(std::make_shared<logging::Logger>(logging::Level::Trace, std::move(sinks)));
}

namespace {

// libFuzzer may end the process without running destructors, so a run also
// clears what runs before it left behind: folders named after processes
// that no longer exist.
struct Scratch {
  std::filesystem::path path;
  Scratch() {
    std::error_code ec;
    std::filesystem::path base = "/dev/shm";
    if (!std::filesystem::is_directory(base, ec) || access(base.c_str(), W_OK) != 0)
      base = std::filesystem::temp_directory_path();
    for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
      const std::string name = entry.path().filename().string();
      if (!name.starts_with("velvo-fuzz-")) continue;
      // 11 is the length of "velvo-fuzz-"; atoi gives 0 when no digits follow, and such a folder
      // is kept.
      const int pid = std::atoi(name.c_str() + 11);
      // Signal 0 sends nothing and only asks after the process; ESRCH means it no longer exists,
      // while a live process or one this user may not signal keeps its folder.
      if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) std::filesystem::remove_all(entry.path(), ec);
    }
    path = base / ("velvo-fuzz-" + std::to_string(getpid()));
    // A folder with this pid, left by an earlier process that had the same number, is emptied
    // first.
    std::filesystem::remove_all(path, ec);
    if (!std::filesystem::create_directories(path, ec)) Fail(__FILE__, __LINE__, "create_directories", path.string());
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

const std::filesystem::path& ScratchFolder() {
  // Made once on the first call; its destructor removes the folder when the process exits
  // normally.
  static Scratch scratch;
  return scratch.path;
}

Services OfflineServices(std::vector<SentDatagram>* sent, platform::HttpGetter http) {
  if (!http) {
    http = [](std::string_view url, const platform::HttpHeaders&, std::chrono::milliseconds, size_t) {
      return platform::HttpResult{.failure = platform::HttpResult::Failure::Transport,
                                  .error = Error("Get \"" + std::string(url) + "\": no network while fuzzing")};
    };
  }
  return Services{
      .http = std::move(http),
      .send =
          [sent](std::string_view interfaceIp, std::string_view data, int64_t port) {
            // With a null `sent` the datagram is dropped; every send reports success.
            if (sent) sent->push_back({std::string(interfaceIp), std::string(data), port});
            return Error();
          },
      .marshal = requests::MarshalMessage,
      .interfaces =
          [] {
            return Result<std::vector<platform::InterfaceAddress>>{
                {{.interfaceName = "lo", .address = "127.0.0.1", .netmask = "255.0.0.0", .ipv4 = true,
                  .loopback = true}},
                {}};
          },
      .nowMillis = [] { return int64_t{1'700'000'000'000}; },
      .openFolder = [](const std::string&) { return Error("no file manager while fuzzing"); },
      .runProgram =
          [](const std::string& path, const std::vector<std::string>&) {
            return Result<std::string>{{}, Error("no programs while fuzzing: " + path)};
          },
  };
}

std::vector<std::string_view> Split(std::string_view input, char separator, size_t limit) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const size_t end = input.find(separator);
    const std::string_view piece = input.substr(0, end);
    // Longer pieces are skipped without ending the loop, and a trailing separator yields an empty
    // piece: "ab\xffcdef\xff" with limit 3 gives "ab" and "", with "cdef" dropped.
    if (piece.size() <= limit) pieces.push_back(piece);
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
  return pieces;
}

}  // namespace velvo::fuzz
