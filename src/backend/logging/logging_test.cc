/*
 * Checks the log's line format, its level threshold, the FinderLogger set up on a file, and the
 * rotating file. The formatting tests fix the local zone with ScopedTimeZone and the clock with a
 * set time point. The logger tests capture lines through a sink or read the written file back as
 * one JSON object per line. The rotation tests drive RotatingFile with a clock they step, then
 * decompress and compare the rotated files.
 */
#include "base/logging.h"

#include <cstdlib>
#include <ctime>
#include <thread>

#include <gtest/gtest.h>
#include <zlib.h>

#include "backend/logging/finderLogger.h"
#include "backend/logging/rotatingFile.h"
#include "backend/structs/structs.h"
#include "base/jsonText.h"
#include "support/testSupport.h"

namespace velvo::logging {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using velvo::testing::ReadFile;
using velvo::testing::TempDir;

#ifdef _WIN32
// Windows' C runtime has no setenv; _putenv_s with an empty value removes.
int setenv(const char* name, const char* value, int) { return _putenv_s(name, value); }
int unsetenv(const char* name) { return _putenv_s(name, ""); }
#endif

// Runs the body with the local time zone set to `tz`.
class ScopedTimeZone {
 public:
  // The previous TZ is saved, or its absence noted, so the destructor restores exactly that; tzset
  // makes the C library read the zone again.
  explicit ScopedTimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (saved_) setenv("TZ", saved_->c_str(), 1); else unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

// 123456700 ns prints as .1234567, because trailing zeros of the fraction are trimmed.
const system_clock::time_point kWhen = sys_days{2026y / 12 / 14} + 9h + 47min + 18s + nanoseconds(123456700);

TEST(LogFormat, TimeIsLocalRfc3339WithTrimmedNanoseconds) {
  struct Case {
    const char* tz;
    system_clock::time_point when;
    const char* want;
  };
  // POSIX zone names count west as positive, so CET-1 is +01:00 and EST5 is -05:00; a whole second
  // prints no fraction and 500 ms prints .5.
  const Case cases[] = {
      {"UTC0", kWhen, "2026-12-14T09:47:18.1234567Z"},
      {"CET-1", kWhen, "2026-12-14T10:47:18.1234567+01:00"},
      {"EST5", kWhen, "2026-12-14T04:47:18.1234567-05:00"},
      {"IST-5:30", kWhen, "2026-12-14T15:17:18.1234567+05:30"},
      {"CET-1", sys_days{2026y / 12 / 14} + 9h, "2026-12-14T10:00:00+01:00"},
      {"UTC0", sys_days{2026y / 12 / 14} + 9h + milliseconds(500), "2026-12-14T09:00:00.5Z"},
  };
  for (const auto& c : cases) {
    ScopedTimeZone tz(c.tz);
    EXPECT_EQ(FormatTime(c.when), c.want) << c.tz;
  }
}

TEST(LogFormat, FunctionNameIsQualifiedWithoutParameters) {
  // The return type, parameters, qualifiers and the template note are cut; operator() keeps its
  // parentheses, and a lambda's name is returned as given.
  const std::pair<const char*, const char*> cases[] = {
      {"void velvo::settings::Store::AddCamera(const velvo::CameraModel&)", "velvo::settings::Store::AddCamera"},
      {"velvo::Error velvo::settings::Store::Save() const", "velvo::settings::Store::Save"},
      {"int main()", "main"},
      {"void velvo::f(T) [with T = int]", "velvo::f"},
      {"std::map<std::__cxx11::basic_string<char>, int> ns::make(int (*)(int))", "ns::make"},
      {"void ns::Foo::operator()(int) noexcept", "ns::Foo::operator()"},
      {"ns::run()::<lambda()>", "ns::run()::<lambda()>"},
      {"plain", "plain"},
  };
  for (const auto& [signature, want] : cases) EXPECT_EQ(QualifiedFunctionName(signature), want) << signature;
}

void emitFromHere(Logger& logger, int& line) {
  // The next line holds the Write call, whose line the record's source is expected to show.
  line = __LINE__ + 1;
  logger.Write(Level::Warn, Message("camera found"),
               Attrs{{"ip", "10.0.0.5"}, {"ok", true}, {"n", 42}, {"err", ToValue(velvo::Error("U-IP-04: x"))},
                     {"window", ToValue(WindowSettings{.Height = 1, .Width = 2, .X = 3, .Y = 4})},
                     {"ips", ToValue(std::vector<std::string>{"a", "b"})}, {"html", "<&>"}});
}

TEST(LogFormat, RecordHasItsKeysInOrderOnOneLine) {
  ScopedTimeZone tz("CET-1");
  std::vector<std::string> lines;
  Logger logger(Level::Info, {[&](std::string_view l) { lines.emplace_back(l); }}, [] { return kWhen; });
  int line = 0;
  emitFromHere(logger, line);
  ASSERT_EQ(lines.size(), 1u);
  // Keys come in a fixed order: time, level, source, msg, then the attributes as passed. An error
  // shows as its message, a struct as an object, and <&> stays unescaped.
  const std::string want =
      std::string(R"({"time":"2026-12-14T10:47:18.1234567+01:00","level":"WARN","source":{"function":)") +
      R"("velvo::logging::{anonymous}::emitFromHere","file":")" + __FILE__ + R"(","line":)" + std::to_string(line) +
      R"(},"msg":"camera found","ip":"10.0.0.5","ok":true,"n":42,"err":"U-IP-04: x",)" +
      R"("window":{"Height":1,"Width":2,"X":3,"Y":4},"ips":["a","b"],"html":"<&>"})" + "\n";
  EXPECT_EQ(lines[0], want);
}

TEST(LogThreshold, LevelsBelowTheThresholdAreDropped) {
  // Starting at warning, info is dropped; the debug switch lets debug through but not trace, and
  // switching back drops debug again.
  velvo::testing::CapturedLog log(Level::Warn);
  Info("info");
  Warn("warn");
  Error("error");
  SetThresholdFromDebugSwitch(true);
  Trace("trace");
  Debug("debug");
  SetThresholdFromDebugSwitch(false);
  Debug("debug again");
  Fatal("fatal");  // written, and the process goes on
  EXPECT_EQ(log.Messages(), (std::vector<std::string>{"warn", "error", "debug", "fatal"}));
  EXPECT_EQ(log.Records().back()["level"], "FATAL");
}

TEST(LogThreshold, ErrorDetailIsALineOfItsOwn) {
  velvo::testing::CapturedLog log;
  ErrorWithDetail("  -> settings can not be written!", errors::ST04NotWritten);
  // The detail becomes a second record: "Error: " plus the error's text and a newline.
  EXPECT_EQ(log.Messages(), (std::vector<std::string>{"  -> settings can not be written!",
                                                       "Error: ST-04: Settings can not be written\n"}));
}

TEST(FinderLoggerTest, ShellOperationsWriteAtTheirLevels) {
  TempDir dir;
  auto made = NewAt(dir.path() / "VelvoVavi" / "VelvoVaviDeviceManager.log");
  ASSERT_FALSE(made.err);
  const FinderLogger& log = made.value;
  // At debug level only Trace is dropped, and Print is recorded as INFO.
  SetThresholdFromDebugSwitch(true);
  log.Print("p");
  log.Trace("t");
  log.Debug("d");
  log.Info("i");
  log.Warning("w");
  log.Error("e");
  log.Fatal("f");
  ASSERT_FALSE(log.Close());
  std::vector<std::pair<std::string, std::string>> got;
  std::istringstream in(ReadFile(dir.path() / "VelvoVavi" / "VelvoVaviDeviceManager.log"));
  for (std::string line; std::getline(in, line);) {
    auto j = Json::parse(line);
    got.emplace_back(j["level"], j["msg"]);
  }
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"INFO", "p"}, {"DEBUG", "d"}, {"INFO", "i"}, {"WARN", "w"}, {"ERROR", "e"}, {"FATAL", "f"}}));
}

TEST(FinderLoggerTest, UncreatableFolderIsReported) {
  TempDir dir;
  // A plain file where a folder is needed makes CreateDirectories fail, and NewAt wraps that error
  // with the folder's path, keeping it as the cause.
  velvo::testing::WriteFile(dir.path() / "blocker", "a file, not a folder");
  velvo::testing::CapturedLog keepDefault;
  auto made = NewAt(dir.path() / "blocker" / "VelvoVavi" / "x.log");
  ASSERT_TRUE(made.err);
  EXPECT_TRUE(made.err.Message().starts_with("failed to create log directory " +
                                             (dir.path() / "blocker" / "VelvoVavi").string() + ": "))
      << made.err.Message();
  EXPECT_NE(made.err.Cause(), nullptr);
}

TEST(FinderLoggerTest, ThreadsNeverInterleaveRecords) {
  TempDir dir;
  const auto path = dir.path() / "VelvoVaviDeviceManager.log";
  auto made = NewAt(path);
  ASSERT_FALSE(made.err);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      // A payload of 300 plus the thread's number lets each line be matched whole to one thread; 8
      // threads of 250 lines give 2000 lines.
      const std::string payload(300 + t, static_cast<char>('a' + t));
      for (int i = 0; i < 250; ++i) Error("line", "thread", t, "i", i, "payload", payload);
    });
  }
  for (auto& th : threads) th.join();
  ASSERT_FALSE(made.value.Close());
  std::istringstream in(ReadFile(path));
  int count = 0;
  for (std::string line; std::getline(in, line); ++count) {
    auto j = Json::parse(line);  // throws on a torn line
    EXPECT_EQ(j["payload"].get<std::string>().size(), 300u + j["thread"].get<size_t>());
  }
  EXPECT_EQ(count, 2000);
}

// --- rotation ---

std::string gunzip(const fs::path& path) {
  // A file that cannot be opened yields an empty string, which then fails the size and content
  // checks.
  gzFile in = gzopen(path.string().c_str(), "rb");
  if (!in) return {};
  std::string out;
  char buf[4096];
  int n;
  while ((n = gzread(in, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  gzclose(in);
  return out;
}

std::vector<fs::path> filesIn(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path());
  // Sorted by name: rotated names carry a sortable UTC stamp, so backups come oldest first and the
  // current file is skipped in the loop.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Rotation, RotatedFilesAreNamedInUtcCompressedAndCapped) {
  ScopedTimeZone tz("CET-1");  // names stay in UTC whatever the local zone
  TempDir dir;
  const auto path = dir.path() / "VelvoVaviDeviceManager.log";
  // The maintenance thread reads the clock too.
  auto elapsed = std::make_shared<std::atomic<int>>(0);
  // The clock advances one second per line, so each rotation gets its own name.
  RotationOptions options{.maxBytes = 1000, .now = [elapsed] { return kWhen + seconds(elapsed->load()); }};
  RotatingFile file(path, options);
  // 09-47-18.123 is kWhen in UTC although the zone is CET, with colons turned into dashes and
  // milliseconds kept.
  EXPECT_EQ(file.BackupName(kWhen).filename(), "VelvoVaviDeviceManager-2026-12-14T09-47-18.123.log");

  std::string all;
  for (int i = 0; i < 120; ++i) {
    char line[101];
    // Three digits of index, 96 zeros and a newline make 100 bytes; the buffer holds one more for
    // the terminator.
    std::snprintf(line, sizeof line, "%03d%096d\n", i, 0);
    ASSERT_FALSE(file.Write(line));
    all += line;
    ++*elapsed;
  }
  ASSERT_FALSE(file.Close());

  const auto files = filesIn(dir.path());
  // 120 lines of 100 bytes fill ten lines per 1000-byte file, so more files rotate than are kept;
  // only five remain.
  ASSERT_EQ(files.size(), 6u) << "the current file and five rotated ones";
  std::string kept;
  for (const auto& f : files) {
    const std::string name = f.filename().string();
    if (f == path) continue;
    EXPECT_TRUE(name.starts_with("VelvoVaviDeviceManager-2026-12-14T") && name.ends_with(".log.gz")) << name;
    const std::string content = gunzip(f);
    EXPECT_EQ(content.size(), 1000u) << name;
    kept += content;
  }
  const std::string current = ReadFile(path);
  EXPECT_LE(current.size(), 1000u);
  kept += current;
  // The newest lines survive, in order, whole.
  EXPECT_EQ(kept, all.substr(all.size() - kept.size()));
}

TEST(Rotation, OldRotatedFilesAreDeletedAndOversizeWritesKept) {
  TempDir dir;
  const auto path = dir.path() / "VelvoVaviDeviceManager.log";
  RotationOptions options{.maxBytes = 100, .now = [] { return kWhen; }};
  RotatingFile probe(path, options);
  // These are 31 and 29 days before kWhen; the test expects the older backup deleted and the newer
  // one compressed, so the age limit lies between them.
  const auto old = probe.BackupName(kWhen - hours(24 * 31));
  const auto recent = probe.BackupName(kWhen - hours(24 * 29));
  velvo::testing::WriteFile(old.string() + ".gz", "old");
  velvo::testing::WriteFile(recent, "recent\n");
  velvo::testing::WriteFile(dir.path() / "unrelated.log", "x");

  RotatingFile file(path, options);
  // 51 bytes fit within the 100-byte limit; the next write does not, so the first file rotates at
  // kWhen.
  ASSERT_FALSE(file.Write(std::string(50, 'a') + "\n"));
  const std::string big(250, 'b');
  ASSERT_FALSE(file.Write(big));  // larger than the limit: a file of its own
  ASSERT_FALSE(file.Close());

  EXPECT_FALSE(fs::exists(old.string() + ".gz"));
  EXPECT_FALSE(fs::exists(recent));
  EXPECT_EQ(gunzip(recent.string() + ".gz"), "recent\n");
  // A file not named like a backup is left alone.
  EXPECT_TRUE(fs::exists(dir.path() / "unrelated.log"));
  EXPECT_EQ(ReadFile(path), big);
  // The rotation at the same instant as another must not overwrite it.
  EXPECT_EQ(gunzip(probe.BackupName(kWhen).string() + ".gz"), std::string(50, 'a') + "\n");
}

}  // namespace
}  // namespace velvo::logging
