// The settings file under sudden death: the real browser-mode program in a
// network namespace of its own, simulated cameras that come and go, its
// interfaces changing, the page's calls that change settings, and SIGKILL at
// a random moment, again and again. After each kill the file must read as
// settings and hold every change whose call had been answered (the program
// writes what the user changes before it answers).
//
// Then, unless --memory-minutes is 0, the program beside 1,000 simulated
// cameras with a page connected to its event stream: resident memory and
// threads sampled every 10 s; neither may grow by more than 10 % after the
// first minute.
//
//   velvo_soak [--kills N] [--memory-minutes M] [--seed S]
//
// Needs root (network namespaces). Exit status 0 when every check held.
#include <httplib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/settings/settings.h"
#include "integration/netnsLab.h"

namespace {

using nlohmann::json;
using velvo::testing::NetnsLab;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void sleepMs(int64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Starts a process with its standard error (the lines written before its log
// exists) going nowhere, so the soak's own report stays readable.
pid_t spawnQuietly(NetnsLab& lab, const std::string& ns, const std::vector<std::string>& argv,
                   const std::string& readyPrefix, std::string* output) {
  const int saved = dup(2);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) dup2(null, 2);
  const pid_t pid = lab.Spawn(ns, argv, readyPrefix, output);
  if (saved >= 0) {
    dup2(saved, 2);
    close(saved);
  }
  if (null >= 0) close(null);
  return pid;
}

// One change the page asked for.
struct Change {
  enum Kind { Language, View, Favorite, Added } kind;
  std::string key;    // serial for Favorite, address for Added
  std::string value;  // language, view
  bool flag = false;  // favourite
};

// What the file must hold: the last answered value of each setting; a call
// that was under way when the program died may or may not have landed.
struct Expected {
  std::optional<std::string> language, view;
  std::map<std::string, bool> favorite;
  std::set<std::string> added;
  std::optional<Change> inFlight;
};

struct Totals {
  int kills = 0, checked = 0, invalid = 0, lost = 0, answered = 0, inFlightAtKill = 0, earlyKills = 0;
};

class Soak {
 public:
  Soak(NetnsLab& lab, uint64_t seed) : lab_(lab), random_(seed) {
    char pattern[] = "/tmp/velvo-soak-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
    dir_ = pattern;
    setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);  // inherited by the program
    mgr_ = lab_.AddNamespace("sm");
    cams_ = lab_.AddNamespace("sc");
    lab_.AddLink(mgr_, "m1", "10.74.1.1/24", cams_, "c1", "10.74.1.2/24");
    lab_.AddLink(mgr_, "m2", "10.74.2.1/24", cams_, "c2", "10.74.2.2/24");
  }
  ~Soak() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  Totals Kills(int kills) {
    Totals t;
    for (int cycle = 0; cycle < kills; ++cycle) {
      if (cycle % 40 == 0) restartCameras();
      if (cycle % 7 == 3) changeInterfaces();
      cycleOnce(t);
      if ((cycle + 1) % 50 == 0)
        std::fprintf(stderr, "soak: %d kills, %d invalid, %d lost\n", t.kills, t.invalid, t.lost);
    }
    if (cameras_ > 0) lab_.Kill(cameras_);
    cameras_ = -1;
    return t;
  }

  bool Memory(int minutes);

 private:
  fs::path settingsFile() const { return dir_ / "data/VelvoVavi/DeviceManagerSettings.json"; }

  int64_t between(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(random_); }

  // Cameras come and go: a new set of them now and then, sometimes none.
  void restartCameras() {
    if (cameras_ > 0) lab_.Kill(cameras_);
    cameras_ = -1;
    const int64_t count = between(0, 4) == 0 ? 0 : between(1, 40);
    if (count == 0) return;
    std::string out;
    cameras_ = spawnQuietly(lab_, cams_,
                          {VELVO_CAMSIM_PATH, "--count", std::to_string(count), "--first-ip", "10.74.1.100",
                           "--netmask", "255.255.255.0", "--no-http", "--seed", std::to_string(between(1, 1 << 20))},
                          "velvo-camsim ready", &out);
    if (cameras_ < 0) std::fprintf(stderr, "soak: camera simulator did not start: %s\n", out.c_str());
  }

  // An address comes or goes, or the second link goes down or up.
  void changeInterfaces() {
    switch (between(0, 3)) {
      case 0: NetnsLab::Run({"ip", "-n", mgr_, "addr", "add", "10.74.3.1/24", "dev", "m2"}); break;
      case 1: NetnsLab::Run({"ip", "-n", mgr_, "addr", "del", "10.74.3.1/24", "dev", "m2"}); break;
      case 2: NetnsLab::Run({"ip", "-n", mgr_, "link", "set", "m2", "down"}); break;
      case 3: NetnsLab::Run({"ip", "-n", mgr_, "link", "set", "m2", "up"}); break;
    }
  }

  void cycleOnce(Totals& t) {
    // One start in ten is killed at its first sign of life, before the page
    // could call anything: start-up itself reads and may rewrite the file.
    const bool early = between(0, 9) == 0;
    std::string out;
    const pid_t program = spawnQuietly(lab_, mgr_, {VELVO_WEB_PATH, "--listen", "127.0.0.1:0"},
                                     early ? "" : "Velvo Vuzo Device Manager listening on", &out);
    if (program < 0) {
      std::fprintf(stderr, "soak: the program did not start: %s\n", out.c_str());
      ++t.invalid;  // nothing else explains it as well as a file it could not load
      return;
    }
    std::smatch m;
    std::atomic<bool> stop{false};
    std::thread caller;
    if (std::regex_search(out, m, std::regex(R"(listening on http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]+))"))) {
      caller = std::thread([this, &stop, port = std::stoi(m[1]), token = std::string(m[2])] {
        lab_.Enter(mgr_);  // its loopback is where the program listens
        callUntilStopped(port, token, stop);
      });
    }
    // Mostly short lives; now and then one long enough for the interface
    // watch (every 5 s) and the delayed save of sightings to run.
    const int64_t roll = between(0, 99);
    const int64_t life = early ? between(0, 300) : roll < 70 ? between(0, 600) : roll < 95 ? between(600, 2500)
                                                                                        : between(3000, 7000);
    if (life > 2000) {
      sleepMs(life / 2);
      changeInterfaces();
      sleepMs(life - life / 2);
    } else {
      sleepMs(life);
    }
    lab_.KillNow(program);
    ++t.kills;
    if (early) ++t.earlyKills;
    stop = true;
    if (caller.joinable()) caller.join();
    check(t);
  }

  // The page's calls, one after the other, until the program is gone.
  void callUntilStopped(int port, const std::string& token, std::atomic<bool>& stop) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(5, 0);
    const httplib::Headers auth{{"Authorization", "Bearer " + token}};
    while (!stop) {
      Change change{};
      std::string method;
      json args;
      std::vector<std::string> serials;
      {
        std::lock_guard lock(mutex_);
        serials = knownSerials_;
      }
      switch (between(0, serials.empty() ? 2 : 3)) {
        case 0:
          change = {Change::Language, "", between(0, 2) == 0 ? "de" : "x" + std::to_string(between(0, 9999))};
          method = "SetLanguage";
          args = json::array({change.value});
          break;
        case 1:
          change = {Change::View, "", between(0, 1) == 0 ? "table" : "v" + std::to_string(between(0, 9999))};
          method = "AddViewSettings";
          args = json::array({change.value});
          break;
        case 2: {
          // An address no camera holds and no route reaches: the camera is
          // kept as not found ("add anyway").
          const int n = ++addedCount_;
          change = {Change::Added, "10.99." + std::to_string(n / 250 % 250) + "." + std::to_string(n % 250 + 1)};
          method = "AddCameraOverIP";
          args = json::array({change.key, true});
          break;
        }
        case 3:
          change = {Change::Favorite, serials[static_cast<size_t>(between(0, int64_t(serials.size()) - 1))], "",
                    between(0, 1) == 1};
          method = "SetFavoriteStatus";
          args = json::array({change.key, change.flag});
          break;
      }
      {
        std::lock_guard lock(mutex_);
        expected_.inFlight = change;
      }
      auto res = client.Post(("/api/call/" + method).c_str(), auth, args.dump(), "application/json");
      const bool answered = res && res->status == 200 && json::parse(res->body, nullptr, false).contains("result");
      if (!answered) return;  // the program is gone; the change may or may not have landed
      {
        std::lock_guard lock(mutex_);
        expected_.inFlight.reset();
        apply(expected_, change);
        ++answered_;
      }
      sleepMs(between(0, 20));
    }
  }

  static void apply(Expected& e, const Change& c) {
    switch (c.kind) {
      case Change::Language: e.language = c.value; break;
      case Change::View: e.view = c.value; break;
      case Change::Favorite: e.favorite[c.key] = c.flag; break;
      case Change::Added: e.added.insert(c.key); break;
    }
  }

  // The file after a kill: settings, and every answered change in it.
  void check(Totals& t) {
    std::lock_guard lock(mutex_);
    t.answered += answered_;
    answered_ = 0;
    if (expected_.inFlight) ++t.inFlightAtKill;
    const bool anythingSaved = expected_.language || expected_.view || !expected_.added.empty();
    std::error_code ec;
    if (!fs::exists(settingsFile(), ec) && !anythingSaved) return;  // killed before its first save
    ++t.checked;
    const std::string text = readAll(settingsFile());
    velvo::settings::Settings disk;
    const json parsed = json::parse(text, nullptr, false);
    const velvo::Error err = velvo::settings::readSettingsText(text, disk);
    const fs::path setAside = settingsFile().string() + ".invalid";
    if (parsed.is_discarded() || !parsed.is_object() || err || fs::exists(setAside, ec)) {
      ++t.invalid;
      std::fprintf(stderr, "soak: invalid settings file after kill %d (%zu bytes): %s\n", t.kills, text.size(),
                   err ? err.Message().c_str() : fs::exists(setAside, ec) ? "set aside at start" : "not an object");
      fs::remove(setAside, ec);
    }

    // A change counts as lost unless the file holds its answered value, or
    // the value of the call under way when the program died.
    Expected& e = expected_;
    const auto inFlight = [&](Change::Kind kind, const std::string& key = "") -> const Change* {
      return e.inFlight && e.inFlight->kind == kind && e.inFlight->key == key ? &*e.inFlight : nullptr;
    };
    const auto lose = [&](const std::string& what) {
      ++t.lost;
      std::fprintf(stderr, "soak: lost after kill %d: %s\n", t.kills, what.c_str());
    };
    if (e.language && disk.Language != *e.language &&
        !(inFlight(Change::Language) && inFlight(Change::Language)->value == disk.Language))
      lose("language " + *e.language + " (file: " + disk.Language + ")");
    if (e.view && disk.View != *e.view && !(inFlight(Change::View) && inFlight(Change::View)->value == disk.View))
      lose("view " + *e.view + " (file: " + disk.View + ")");
    std::map<std::string, bool> favoriteOnDisk;
    std::set<std::string> addresses;
    for (const auto& c : disk.Cameras) {
      favoriteOnDisk[c.SerialNumber] = c.Favorite;
      addresses.insert(c.IP);
    }
    for (const auto& [serial, value] : e.favorite) {
      auto it = favoriteOnDisk.find(serial);
      const Change* pending = inFlight(Change::Favorite, serial);
      if (it == favoriteOnDisk.end() || (it->second != value && !(pending && pending->flag == it->second)))
        lose("favourite " + serial + (value ? " on" : " off"));
    }
    for (const auto& ip : e.added)
      if (!addresses.contains(ip)) lose("camera added at " + ip);

    // From here on the file is what the next start reads.
    e = Expected{};
    if (!err) {
      e.language = disk.Language;
      e.view = disk.View;
      for (const auto& [serial, value] : favoriteOnDisk) e.favorite[serial] = value;
      e.added = {};
      for (const auto& ip : addresses)
        if (ip.starts_with("10.99.")) e.added.insert(ip);
      knownSerials_.clear();
      for (const auto& [serial, _] : favoriteOnDisk) knownSerials_.push_back(serial);
    }
  }

  NetnsLab& lab_;
  std::mt19937_64 random_;
  fs::path dir_;
  std::string mgr_, cams_;
  pid_t cameras_ = -1;
  int addedCount_ = 0;

  std::mutex mutex_;  // guards the fields below (the caller thread and the checks)
  Expected expected_;
  std::vector<std::string> knownSerials_;
  int answered_ = 0;
};

struct Sample {
  int seconds;
  long rssKiB;
  long threads;
};

std::optional<Sample> sample(pid_t pid, int seconds) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  if (!in) return std::nullopt;
  Sample s{seconds, -1, -1};
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("VmRSS:")) s.rssKiB = std::atol(line.c_str() + 6);
    if (line.starts_with("Threads:")) s.threads = std::atol(line.c_str() + 8);
  }
  return s;
}

bool Soak::Memory(int minutes) {
  lab_.AddLink(mgr_, "m3", "10.75.0.1/16", cams_, "c3", "10.75.0.2/16");
  if (cameras_ > 0) lab_.Kill(cameras_);
  std::string out;
  cameras_ = spawnQuietly(lab_, cams_,
                        {VELVO_CAMSIM_PATH, "--count", "1000", "--first-ip", "10.75.1.1", "--netmask", "255.255.0.0",
                         "--no-http", "--seed", "7"},
                        "velvo-camsim ready", &out);
  if (cameras_ < 0) {
    std::fprintf(stderr, "soak: camera simulator did not start: %s\n", out.c_str());
    return false;
  }
  const pid_t program =
      spawnQuietly(lab_, mgr_, {VELVO_WEB_PATH, "--listen", "127.0.0.1:0"}, "Velvo Vuzo Device Manager listening on", &out);
  std::smatch m;
  if (program < 0 ||
      !std::regex_search(out, m, std::regex(R"(listening on http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]+))"))) {
    std::fprintf(stderr, "soak: the program did not start: %s\n", out.c_str());
    return false;
  }
  // A page is open: it reads the event stream the whole time.
  std::atomic<bool> stop{false};
  std::atomic<long> eventBytes{0};
  std::thread page([&, port = std::stoi(m[1]), token = std::string(m[2])] {
    lab_.Enter(mgr_);
    while (!stop) {
      httplib::Client client("127.0.0.1", port);
      client.set_read_timeout(30, 0);
      client.Get(("/api/events?token=" + token).c_str(), [&](const char*, size_t n) {
        eventBytes += static_cast<long>(n);
        return !stop.load();
      });
    }
  });

  std::vector<Sample> samples;
  std::printf("\n%8s %12s %8s\n", "seconds", "RSS KiB", "threads");
  const auto start = Clock::now();
  for (int s = 10; s <= minutes * 60; s += 10) {
    std::this_thread::sleep_until(start + std::chrono::seconds(s));
    auto one = sample(program, s);
    if (!one) {
      std::fprintf(stderr, "soak: the program ended during the memory check\n");
      break;
    }
    samples.push_back(*one);
    std::printf("%8d %12ld %8ld\n", one->seconds, one->rssKiB, one->threads);
    std::fflush(stdout);
  }
  stop = true;
  lab_.KillNow(program);  // ends the event stream too
  page.join();

  // The first minute builds up the camera list; after it, nothing may grow
  // by more than 10 %. A run shorter than two minutes takes its middle.
  const int baselineAt = minutes >= 2 ? 60 : minutes * 30;
  const auto base = std::find_if(samples.begin(), samples.end(), [&](const Sample& s) { return s.seconds >= baselineAt; });
  if (base == samples.end()) return false;
  long maxRss = 0, maxThreads = 0;
  for (auto it = base; it != samples.end(); ++it) {
    maxRss = std::max(maxRss, it->rssKiB);
    maxThreads = std::max(maxThreads, it->threads);
  }
  const double rssGrowth = 100.0 * double(maxRss - base->rssKiB) / double(base->rssKiB);
  const double threadGrowth = 100.0 * double(maxThreads - base->threads) / double(base->threads);
  const bool ok = rssGrowth <= 10.0 && threadGrowth <= 10.0 && int(samples.size()) == minutes * 6;
  const std::string baseColumn = "at " + std::to_string(base->seconds) + " s";
  std::printf("\n%-24s %12s %12s %10s\n", "memory check", baseColumn.c_str(), "max after", "growth");
  std::printf("%-24s %12ld %12ld %9.1f%%\n", "RSS KiB", base->rssKiB, maxRss, rssGrowth);
  std::printf("%-24s %12ld %12ld %9.1f%%\n", "threads", base->threads, maxThreads, threadGrowth);
  std::printf("%-24s %12ld\n", "event stream bytes", eventBytes.load());
  std::printf("memory check: %s (limit 10 %% growth after the first minute)\n", ok ? "passed" : "FAILED");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  int kills = 1000;
  int minutes = 10;
  if (const char* m = std::getenv("SOAK_MINUTES")) minutes = std::atoi(m);
  uint64_t seed = std::random_device{}();
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--kills") kills = std::atoi(argv[i + 1]);
    else if (option == "--memory-minutes") minutes = std::atoi(argv[i + 1]);
    else if (option == "--seed") seed = std::strtoull(argv[i + 1], nullptr, 10);
    else {
      std::fprintf(stderr, "usage: velvo_soak [--kills N] [--memory-minutes M] [--seed S]\n");
      return 2;
    }
  }
  if (const std::string why = NetnsLab::SkipReason(); !why.empty()) {
    std::fprintf(stderr, "soak: cannot run: %s\n", why.c_str());
    return 1;
  }
  signal(SIGPIPE, SIG_IGN);
  std::printf("soak: %d kills, seed %llu\n", kills, static_cast<unsigned long long>(seed));
  std::fflush(stdout);
  NetnsLab lab;
  Soak soak(lab, seed);
  const auto start = Clock::now();
  const Totals t = soak.Kills(kills);
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("\n%-28s %8s\n", "kill test", "");
  std::printf("%-28s %8d\n", "kills", t.kills);
  std::printf("%-28s %8d\n", "  of them during start-up", t.earlyKills);
  std::printf("%-28s %8d\n", "files checked", t.checked);
  std::printf("%-28s %8d\n", "invalid files", t.invalid);
  std::printf("%-28s %8d\n", "answered changes", t.answered);
  std::printf("%-28s %8d\n", "calls under way at a kill", t.inFlightAtKill);
  std::printf("%-28s %8d\n", "lost reported changes", t.lost);
  std::printf("%-28s %8.0f\n", "seconds", took);
  std::fflush(stdout);
  bool ok = t.invalid == 0 && t.lost == 0;
  if (minutes > 0) ok = soak.Memory(minutes) && ok;
  std::printf("\nsoak: %s\n", ok ? "passed" : "FAILED");
  return ok ? 0 : 1;
}
