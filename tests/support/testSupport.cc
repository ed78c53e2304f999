/*
 * Provides test helpers: temporary folders removed with their contents, whole-file reads and
 * writes, test data lookup, a log kept in memory as JSON lines, a Services set whose parts fail or
 * answer fixed values, and an HTTP getter that reroutes mapped camera addresses to loopback ports.
 * CapturedLog and LoopbackHttp keep their state behind shared pointers, so the logger and the
 * getters they hand out keep that state alive after the objects themselves are gone.
 */
#include "support/testSupport.h"

#include "platform/pathText.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#ifdef _WIN32
#include <random>
#else
#include <unistd.h>
#endif

namespace velvo::testing {

TempDir::TempDir() {
#ifdef _WIN32
  // Windows has no mkdtemp: a random name, taken only if the folder is new.
  std::random_device random;
  // create_directory returns false when the name already exists, so a collision just draws another
  // number; after 100 collisions the constructor throws.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto candidate = std::filesystem::temp_directory_path() / ("velvo-test-" + std::to_string(random()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no fresh temporary folder");
#else
  // mkdtemp rewrites the XXXXXX in place in the buffer, so path_ is taken from pattern only after
  // the call.
  std::string pattern = (std::filesystem::temp_directory_path() / "velvo-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
#endif
}

TempDir::~TempDir() {
  std::error_code ec;
  // Owner permissions are added first so remove_all can enter folders a test made unreadable; both
  // calls report through ec, so the destructor never throws.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + platform::Utf8FromPath(path));
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& path, const std::string& content) {
  // Missing parent folders are created first; trunc replaces any earlier content rather than
  // appending.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string Golden(const std::string& name) { return ReadFile(std::filesystem::path(VELVO_TESTDATA_DIR) / name); }

// The sink holds its own copy of the shared pointer, so the lines live as long as the installed
// logger, even past this object.
CapturedLog::CapturedLog(logging::Level threshold) : lines_(std::make_shared<Lines>()) {
  auto lines = lines_;
  logging::SetDefault(std::make_shared<logging::Logger>(
      threshold, std::vector<logging::Logger::Sink>{[lines](std::string_view line) {
        std::lock_guard lock(lines->mutex);
        lines->lines.emplace_back(line);
      }}));
}

std::vector<nlohmann::json> CapturedLog::Records() const {
  std::lock_guard lock(lines_->mutex);
  std::vector<nlohmann::json> out;
  // Each line is parsed as JSON, so a line that is not JSON makes this throw.
  for (const auto& line : lines_->lines) out.push_back(nlohmann::json::parse(line));
  return out;
}

std::vector<std::string> CapturedLog::Messages() const {
  std::vector<std::string> out;
  // Every record must carry a string "msg"; Contains compares whole messages, not substrings.
  for (const auto& r : Records()) out.push_back(r["msg"].get<std::string>());
  return out;
}

bool CapturedLog::Contains(const std::string& msg) const {
  for (const auto& m : Messages())
    if (m == msg) return true;
  return false;
}

Services OfflineServices(int64_t nowMillis) {
  // Every request fails as a transport error naming the URL, and no connection is attempted.
  const auto refused = [](std::string_view url, const platform::HttpHeaders&, std::chrono::milliseconds, size_t) {
    return platform::HttpResult{.failure = platform::HttpResult::Failure::Transport,
                                .error = Error("Get \"" + std::string(url) + "\": no network in this test")};
  };
  return Services{
      .http = refused,
      .send = [](std::string_view, std::string_view, int64_t) { return Error(); },
      .marshal = requests::MarshalMessage,
      .interfaces = [] { return Result<std::vector<platform::InterfaceAddress>>{}; },
      .probeNeighbours = [](const std::vector<std::string>& addresses) { return std::vector<bool>(addresses.size()); },
      .nowMillis = [nowMillis] { return nowMillis; },
      .openFolder = [](const std::string&) { return Error("no file manager in this test"); },
      .runProgram = [](const std::string& path, const std::vector<std::string>&) {
        return Result<std::string>{{}, Error("no programs in this test: " + path)};
      },
  };
}

void LoopbackHttp::Map(const std::string& ip, int port) {
  // A second Map for the same address replaces the earlier port.
  std::lock_guard lock(*mutex_);
  (*ports_)[ip] = port;
}

platform::HttpGetter LoopbackHttp::Getter() {
  return [mutex = mutex_, ports = ports_](std::string_view url, const platform::HttpHeaders& headers,
                                          std::chrono::milliseconds limit, size_t maxBody) {
    const std::string_view scheme = "http://";
    std::string target(url);
    if (target.starts_with(scheme)) {
      const size_t hostEnd = target.find('/', scheme.size());
      const std::string host = target.substr(scheme.size(), hostEnd - scheme.size());
      std::lock_guard lock(*mutex);
      if (auto it = ports->find(host); it != ports->end()) {
        target = "http://127.0.0.1:" + std::to_string(it->second) +
                 (hostEnd == std::string::npos ? std::string() : target.substr(hostEnd));
        // The lock is still held here, so requests through one getter run one at a time and Map
        // waits for them.
        return platform::HttpGet(target, headers, limit, maxBody);
      }
    }
    return platform::HttpResult{.failure = platform::HttpResult::Failure::Transport,
                                .error = Error("Get \"" + target + "\": connection refused (not a test camera)")};
  };
}

}  // namespace velvo::testing
