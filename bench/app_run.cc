// Whole-program benchmark: the real program in browser mode, with N simulated
// cameras in a network namespace beside it and the page's traffic played by
// this program over HTTP. Measured per size:
//   first list   s from the program's start to the first camera list event
//                that holds a camera
//   all listed   s until a list event holds every camera
//   steady CPU   % of one core over 60 s once all are listed (a minute, so
//                that the settings file's write of moved time stamps, once a
//                minute, falls into it)
//   RSS, threads MiB and threads at the end of that minute
//   pictures     s from the first of three rounds (one DownloadAvatar per
//                camera, 3 s apart) until every request has its event
//   peak threads, peak RSS over the whole run
// and then the calls per second of a cheap bound method (GetLogFilePath) from
// 1 and from 64 keep-alive clients.
//
// Needs root (network namespaces); run through `make bench`.
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "integration/netnsLab.h"
#include "support/testSupport.h"

namespace {

using namespace std::chrono;
using velvo::testing::NetnsLab;

struct ProcessSample {
  double cpuSeconds = 0;
  double rssMiB = 0;
  int threads = 0;
};

ProcessSample sample(pid_t pid) {
  ProcessSample s;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // Fields after the command's closing parenthesis; utime and stime are the
  // 14th and 15th of the whole line.
  if (const auto close = line.rfind(')'); close != std::string::npos) {
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14 || i == 15) s.cpuSeconds += std::stod(field) / double(sysconf(_SC_CLK_TCK));
    }
  }
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) s.rssMiB = std::stod(line.substr(6)) / 1024.0;
    if (line.rfind("Threads:", 0) == 0) s.threads = std::stoi(line.substr(8));
  }
  return s;
}

// The page's event stream, read on a thread of its own; counts what arrives.
class EventReader {
 public:
  EventReader(int port, std::string token) : port_(port), token_(std::move(token)) {
    thread_ = std::thread([this] { run(); });
  }
  ~EventReader() {
    stop_ = true;
    thread_.join();
  }
  size_t largestList() const { return largestList_; }
  size_t pictures() const { return pictures_; }
  size_t lists() const { return lists_; }

 private:
  void run() {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(600, 0);
    std::string pending;
    client.Get(("/api/events?token=" + token_).c_str(), [&](const char* data, size_t length) {
      pending.append(data, length);
      for (size_t end; (end = pending.find("\n\n")) != std::string::npos; pending.erase(0, end + 2)) {
        const std::string_view frame(pending.data(), end);
        if (frame.starts_with("event: SendCameraData\n")) {
          size_t count = 0;
          for (size_t at = 0; (at = frame.find("\"SerialNumber\"", at)) != std::string_view::npos; ++at) ++count;
          ++lists_;
          if (count > largestList_) largestList_ = count;
        } else if (frame.starts_with("event: SendAvatarImage")) {
          ++pictures_;
        }
      }
      return !stop_.load();
    });
  }

  const int port_;
  const std::string token_;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> largestList_{0}, pictures_{0}, lists_{0};
  std::thread thread_;
};

// Calls of `method` with no arguments from `clients` keep-alive connections
// for `period`; calls per second.
double callRate(int port, const std::string& token, const std::string& method, int clients, seconds period) {
  std::atomic<long> calls{0}, failures{0};
  std::atomic<bool> stop{false};
  std::mutex failureMutex;
  std::string firstFailure;
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&] {
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);  // as browsers do
      const httplib::Headers auth{{"Authorization", "Bearer " + token}};
      while (!stop) {
        auto res = client.Post(("/api/call/" + method).c_str(), auth, "[]", "application/json");
        if (res && res->status == 200) {
          ++calls;
        } else {
          ++failures;
          std::lock_guard lock(failureMutex);
          if (firstFailure.empty()) firstFailure = res ? "status " + std::to_string(res->status) : httplib::to_string(res.error());
        }
      }
    });
  }
  std::this_thread::sleep_for(period);
  stop = true;
  for (auto& t : threads) t.join();
  if (failures > 0) std::printf("  (%ld failed calls, the first: %s)\n", failures.load(), firstFailure.c_str());
  return double(calls) / double(period.count());
}

template <class Pred>
double secondsUntil(steady_clock::time_point since, Pred done, seconds limit) {
  while (!done()) {
    if (steady_clock::now() - since > limit) return -1;
    std::this_thread::sleep_for(5ms);
  }
  return duration<double>(steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::string why = NetnsLab::SkipReason(); !why.empty()) {
    std::printf("program benchmark skipped: %s\n", why.c_str());
    return 0;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::vector<int> counts = {100, 1000, 5000, 10000};
  if (argc > 1) {
    counts.clear();
    for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  }
  std::printf("%-8s %10s %11s %10s %8s %8s %10s %12s %11s %8s %8s\n", "cameras", "first s", "all s", "steady %",
              "RSS MiB", "threads", "pictures s", "peak threads", "peak MiB", "calls/s", "64 cl/s");
  for (const int n : counts) {
    NetnsLab lab;
    velvo::testing::TempDir dir;
    const std::string mgr = lab.AddNamespace("am");
    const std::string cams = lab.AddNamespace("ac");
    lab.AddLink(mgr, "m1", "10.72.1.1/16", cams, "c1", "10.72.0.2/16");
    // The cameras sit one hop away, behind the simulator's namespace: the
    // kernel's neighbour table (1,024 addresses, shared by every namespace)
    // would otherwise limit how many cameras one link can hold, whatever
    // program talks to them. Find requests still reach them on the link.
    NetnsLab::Run({"ip", "-n", mgr, "route", "add", "10.73.0.0/16", "via", "10.72.0.2"});
    std::string output;
    if (lab.Spawn(cams,
                  {VELVO_CAMSIM_PATH, "--count", std::to_string(n), "--first-ip", "10.73.0.1", "--netmask",
                   "255.255.0.0", "--assign-addresses", "c1"},
                  "velvo-camsim ready", &output) < 0) {
      std::printf("camera simulator did not start: %s\n", output.c_str());
      return 1;
    }
    setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
    const auto started = steady_clock::now();
    const pid_t program = lab.Spawn(mgr, {VELVO_WEB_PATH, "--listen", "127.0.0.1:0"},
                                    "Velvo Vuzo Device Manager listening on", &output);
    std::smatch m;
    if (program < 0 ||
        !std::regex_search(output, m, std::regex(R"(listening on http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]+))"))) {
      std::printf("program did not start: %s\n", output.c_str());
      return 1;
    }
    const int port = std::stoi(m[1]);
    const std::string token = m[2];
    lab.Enter(mgr);

    ProcessSample peak;
    std::atomic<bool> sampling{true};
    std::mutex peakMutex;
    std::thread sampler([&] {
      while (sampling) {
        const ProcessSample s = sample(program);
        {
          std::lock_guard lock(peakMutex);
          peak.rssMiB = std::max(peak.rssMiB, s.rssMiB);
          peak.threads = std::max(peak.threads, s.threads);
        }
        std::this_thread::sleep_for(100ms);
      }
    });

    EventReader events(port, token);
    const double first = secondsUntil(started, [&] { return events.largestList() > 0; }, seconds(60));
    const double all = secondsUntil(started, [&] { return events.largestList() >= size_t(n); }, seconds(60));

    const ProcessSample before = sample(program);
    std::this_thread::sleep_for(60s);
    const ProcessSample after = sample(program);
    const double steady = 100.0 * (after.cpuSeconds - before.cpuSeconds) / 60.0;

    // The page's picture pattern: every shown camera's picture, on three list
    // updates in a row.
    // The simulator's addresses: from 10.73.0.1 on, passing over .0 and .255.
    std::vector<std::string> addresses;
    for (uint32_t a = (10u << 24) | (73u << 16) | 1u; addresses.size() < size_t(n); ++a) {
      if ((a & 0xFF) == 0 || (a & 0xFF) == 255) continue;
      addresses.push_back("10.73." + std::to_string((a >> 8) & 0xFF) + "." + std::to_string(a & 0xFF));
    }
    const size_t picturesBefore = events.pictures();
    const auto picturesStart = steady_clock::now();
    std::vector<std::thread> rounds;
    for (int round = 0; round < 3; ++round) {
      rounds.emplace_back([&, round] {
        std::this_thread::sleep_for(seconds(3 * round));
        std::vector<std::thread> senders;
        constexpr int kSenders = 6;  // a browser's connections to one host
        for (int s = 0; s < kSenders; ++s) {
          senders.emplace_back([&, s] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            const httplib::Headers auth{{"Authorization", "Bearer " + token}};
            for (size_t i = size_t(s); i < addresses.size(); i += kSenders) {
              client.Post("/api/call/DownloadAvatar", auth, "[\"" + addresses[i] + "\"]", "application/json");
            }
          });
        }
        for (auto& t : senders) t.join();
      });
    }
    const double pictures = secondsUntil(
        picturesStart, [&] { return events.pictures() - picturesBefore >= size_t(3 * n); }, seconds(400));
    for (auto& t : rounds) t.join();

    const double oneClient = callRate(port, token, "GetLogFilePath", 1, 5s);
    const double manyClients = callRate(port, token, "GetLogFilePath", 64, 5s);
    sampling = false;
    sampler.join();
    std::printf("%-8d %10.2f %11.2f %10.2f %8.1f %8d %10.1f %12d %11.1f %8.0f %8.0f\n", n, first, all, steady,
                after.rssMiB, after.threads, pictures, peak.threads, peak.rssMiB, oneClient, manyClients);
    lab.Terminate(program);
    lab.Leave();
  }
  return 0;
}
