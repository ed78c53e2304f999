// Scan benchmark: the real program in browser mode scans a /20 (4,094
// addresses) behind a router, in which 50 simulated cameras answer and every
// other address is silent: the cameras' namespace forwards nothing, so a
// request to an address no camera holds is dropped without a word (no
// refusal, no unreachable), and only the request's time limit ends it.
// Printed: the seconds from "StartRangeScan" to the scan's last progress
// event, the cameras it found, the program's peak threads and peak RSS during
// the scan (and its threads before, for comparison).
//
// Needs root (network namespaces); run through `make bench`.
#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <regex>
#include <thread>

#include "integration/netnsLab.h"
#include "support/testSupport.h"

namespace {

using namespace std::chrono;
using velvo::testing::NetnsLab;

struct Sample {
  double rssMiB = 0;
  int threads = 0;
};

Sample sample(pid_t pid) {
  Sample s;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) s.rssMiB = std::stod(line.substr(6)) / 1024.0;
    if (line.rfind("Threads:", 0) == 0) s.threads = std::stoi(line.substr(8));
  }
  return s;
}

}  // namespace

int main() {
  if (const std::string why = NetnsLab::SkipReason(); !why.empty()) {
    std::printf("scan benchmark skipped: %s\n", why.c_str());
    return 0;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  constexpr int kCameras = 50;
  NetnsLab lab;
  velvo::testing::TempDir dir;
  const std::string mgr = lab.AddNamespace("sm");
  const std::string router = lab.AddNamespace("sr");
  const std::string cams = lab.AddNamespace("sc");
  lab.AddLink(mgr, "m1", "10.74.0.1/30", router, "r1", "10.74.0.2/30");
  lab.AddLink(router, "r2", "10.74.1.1/30", cams, "c1", "10.74.1.2/30");
  lab.Sysctl(router, "net/ipv4/ip_forward", "1");
  lab.Sysctl(cams, "net/ipv4/ip_forward", "0");
  NetnsLab::Run({"ip", "-n", mgr, "route", "add", "10.75.0.0/20", "via", "10.74.0.2"});
  NetnsLab::Run({"ip", "-n", router, "route", "add", "10.75.0.0/20", "via", "10.74.1.2"});
  NetnsLab::Run({"ip", "-n", cams, "route", "add", "default", "via", "10.74.1.1"});
  // The cameras spread over the range, each asked on its own as real cameras
  // are (one simulator serving a block of them at once would measure its own
  // queue instead). No discovery socket on the cameras' port: only the scan
  // finds them.
  std::string cameras;
  for (int k = 0; k < kCameras; ++k) {
    const uint32_t a = (10u << 24 | 75u << 16) + 1 + uint32_t(k) * 81;  // never .0 or .255 within 50 steps
    const std::string ip = "10.75." + std::to_string((a >> 8) & 255) + "." + std::to_string(a & 255);
    const std::string serial = "VV" + std::to_string(700000 + k);
    cameras += std::string(k ? "," : "") + R"({"ip":")" + ip + R"(","netmask":"255.255.240.0","serial":")" + serial +
               R"(","uniqueId":"UID-)" + serial + R"(","model":"TKL-4000","name":"cam )" + std::to_string(k) + R"("})";
  }
  const auto config = dir.path() / "cameras.json";
  velvo::testing::WriteFile(config, R"({"password":"secret","cameras":[)" + cameras + "]}");
  std::string output;
  if (lab.Spawn(cams, {VELVO_CAMSIM_PATH, "--config", config.string(), "--assign-addresses", "c1", "--udp-port", "0"},
                "velvo-camsim ready", &output) < 0) {
    std::printf("camera simulator did not start: %s\n", output.c_str());
    return 1;
  }
  setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
  const pid_t program =
      lab.Spawn(mgr, {VELVO_WEB_PATH, "--listen", "127.0.0.1:0"}, "Velvo Vuzo Device Manager listening on", &output);
  std::smatch m;
  if (program < 0 ||
      !std::regex_search(output, m, std::regex(R"(listening on http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]+))"))) {
    std::printf("program did not start: %s\n", output.c_str());
    return 1;
  }
  const int port = std::stoi(m[1]);
  const std::string token = m[2];
  lab.Enter(mgr);
  const httplib::Headers auth{{"Authorization", "Bearer " + token}};

  // The scan's end, as the page hears it.
  std::atomic<bool> ended{false};
  std::atomic<long> found{-1};
  std::thread reader([&] {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(600, 0);
    std::string pending;
    client.Get(("/api/events?token=" + token).c_str(), [&](const char* data, size_t length) {
      pending.append(data, length);
      for (size_t end; (end = pending.find("\n\n")) != std::string::npos; pending.erase(0, end + 2)) {
        const std::string frame = pending.substr(0, end);
        std::smatch f;
        if (frame.rfind("event: ScanProgress\n", 0) == 0 && frame.find("\"Running\":false") != std::string::npos &&
            std::regex_search(frame, f, std::regex(R"("Found":(\d+))"))) {
          found = std::stol(f[1]);
          ended = true;
        }
      }
      return !ended.load();
    });
  });

  httplib::Client client("127.0.0.1", port);
  std::this_thread::sleep_for(2s);  // the program's own start-up threads settle
  const Sample before = sample(program);
  const auto added = client.Post("/api/call/AddScanRange", auth, R"(["bench","10.75.0.0/20"])", "application/json");
  if (!added || added->body != R"({"result":null})") {
    std::printf("range not stored: %s\n", added ? added->body.c_str() : "no answer");
    return 1;
  }
  Sample peak = before;
  const auto started = steady_clock::now();
  const auto start = client.Post("/api/call/StartRangeScan", auth, R"([[]])", "application/json");
  if (!start || start->body != R"({"result":true})") {
    std::printf("scan did not start: %s\n", start ? start->body.c_str() : "no answer");
    return 1;
  }
  while (!ended && steady_clock::now() - started < 600s) {
    const Sample s = sample(program);
    peak.rssMiB = std::max(peak.rssMiB, s.rssMiB);
    peak.threads = std::max(peak.threads, s.threads);
    std::this_thread::sleep_for(50ms);
  }
  const double took = duration<double>(steady_clock::now() - started).count();
  reader.join();
  std::printf("%-10s %10s %8s %16s %14s %12s\n", "addresses", "scan s", "found", "threads before", "peak threads",
              "peak MiB");
  std::printf("%-10d %10.1f %8ld %16d %14d %12.1f\n", 4094, took, found.load(), before.threads, peak.threads,
              peak.rssMiB);
  lab.Terminate(program);
  lab.Leave();
  return found == kCameras ? 0 : 1;
}
