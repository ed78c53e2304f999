// Whole-run discovery benchmark: N simulated cameras in a network namespace
// answer one find request; measured are the time from the request to the
// last record stored, the answers lost, the settings bytes written for the
// cycle, and the process's CPU time and peak memory.
//
// Two receivers are compared: the endpoint as built (4 MiB receive buffer, a
// reader that only drains the socket, merges behind a queue) and a plain one
// (the system's default buffer, each answer merged before the next receive).
//
// Needs root (network namespaces); run through `make bench`.
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

#include "backend/interfaces/interfaces.h"
#include "backend/settings/settings.h"
#include "backend/teskFinder/teskFinder.h"
#include "backend/udpIPChange/udpIPChange.h"
#include "base/logging.h"
#include "integration/netnsLab.h"

namespace {

using namespace velvo;
using namespace std::chrono;

struct Outcome {
  size_t stored = 0;
  double lastRecordMs = 0;
  int64_t settingsBytes = 0;
};

// Counts what the store writes.
struct CountingStore {
  explicit CountingStore(const std::filesystem::path& file)
      : store([this, file]() -> Result<std::filesystem::path> {
          if (std::filesystem::exists(file)) bytes += static_cast<int64_t>(std::filesystem::file_size(file));
          return {file, {}};
        }) {}
  std::atomic<int64_t> bytes{0};  // bytes of the previous file at each save: written once per save
  settings::Store store;
};

template <class Pred>
bool waitFor(Pred done, milliseconds quietFor, steady_clock::time_point& lastChange) {
  size_t seen = 0;
  while (true) {
    const size_t now = done();
    if (now != seen) {
      seen = now;
      lastChange = steady_clock::now();
    }
    if (steady_clock::now() - lastChange > quietFor) return true;
    std::this_thread::sleep_for(1ms);
  }
}

Outcome runOnce(bool plainReceiver, const std::filesystem::path& dir) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  CountingStore counted(dir / "DeviceManagerSettings.json");
  const Services services = SystemServices();
  udpipchange::IpChange ipChange(services.send, services.marshal);
  teskserver::HandlerDependencies env{.store = &counted.store, .ipChange = &ipChange, .services = services};
  Outcome out;

  std::shared_ptr<teskserver::TeskServer> server;
  std::unique_ptr<platform::UdpSocket> plain;
  std::thread plainReader;
  std::atomic<bool> stop{false};
  int64_t port = 0;
  if (!plainReceiver) {
    server = teskserver::TeskServer::NewServer("10.71.1.1", 15055, std::vector<int64_t>{15055, 15155}, false, {},
                                               env);
    port = server->CurrentPort();
  } else {
    plain = platform::UdpSocket::Bind("10.71.1.1", 15055).socket;
    port = 15055;
    // The same handler, called before the next receive, on the default buffer.
    server = teskserver::TeskServer::NewServer("10.71.1.1", 15200, std::vector<int64_t>{15200, 15300}, false, {},
                                               env);
    plainReader = std::thread([&] {
      std::string buf(1025, '\0');
      while (!stop) {
        const auto received = plain->Receive(buf);
        if (received.what != platform::UdpSocket::Received::Datagram) break;
        if (!received.truncated) (void)server->HandleMessage(std::string_view(buf.data(), received.length));
      }
    });
  }

  const auto start = steady_clock::now();
  (void)teskfinder::Find(port, "10.71.1.1", services.send, services.marshal);
  auto lastChange = start;
  waitFor([&] { return counted.store.GetCameras().size(); }, milliseconds(1500), lastChange);
  out.stored = counted.store.GetCameras().size();
  out.lastRecordMs = duration<double, std::milli>(lastChange - start).count();
  counted.store.Flush();
  out.settingsBytes = counted.bytes;  // earlier saves
  out.settingsBytes += static_cast<int64_t>(std::filesystem::file_size(dir / "DeviceManagerSettings.json"));

  stop = true;
  if (plain) plain->Wake();
  if (plainReader.joinable()) plainReader.join();
  server->Stop();
  return out;
}

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long peakKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::string why = testing::NetnsLab::SkipReason(); !why.empty()) {
    std::printf("discovery benchmark skipped: %s\n", why.c_str());
    return 0;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  logging::SetDefault(std::make_shared<logging::Logger>(logging::Level::Fatal, std::vector<logging::Logger::Sink>{}));
  std::vector<int> counts = {100, 1000, 5000, 10000};
  if (argc > 1) {
    counts.clear();
    for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  }
  std::printf("%-8s %-9s %8s %8s %12s %14s %9s %10s\n", "cameras", "receiver", "stored", "lost", "last rec ms",
              "settings bytes", "cpu s", "peak KiB");
  for (int n : counts) {
    testing::NetnsLab lab;
    const std::string mgr = lab.AddNamespace("bm");
    const std::string cams = lab.AddNamespace("bc");
    lab.AddLink(mgr, "m1", "10.71.1.1/16", cams, "c1", "10.71.0.2/16");
    std::string output;
    const pid_t sim = lab.Spawn(cams,
                                {VELVO_CAMSIM_PATH, "--count", std::to_string(n), "--first-ip", "10.71.2.1",
                                 "--netmask", "255.255.0.0", "--no-http"},
                                "velvo-camsim ready", &output);
    if (sim < 0) {
      std::printf("camera simulator did not start: %s\n", output.c_str());
      return 1;
    }
    lab.Enter(mgr);
    for (bool plainReceiver : {false, true}) {
      const double cpu0 = cpuSeconds();
      const Outcome o = runOnce(plainReceiver, std::filesystem::temp_directory_path() / "velvo-discovery-bench");
      std::printf("%-8d %-9s %8zu %8zu %12.1f %14lld %9.2f %10ld\n", n, plainReceiver ? "plain" : "endpoint",
                  o.stored, static_cast<size_t>(n) - o.stored, o.lastRecordMs,
                  static_cast<long long>(o.settingsBytes), cpuSeconds() - cpu0, peakKiB());
    }
    lab.Leave();
  }
  return 0;
}
