// velvo-camsim: plays any number of cameras for the device manager, for tests,
// benchmarks, demos and users without cameras. See --help.

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config.h"
#include "hostAddresses.h"
#include "simulator.h"

namespace {

using namespace velvo::camsim;

int Fail(const std::string& message, int code = 1) {
  std::fprintf(stderr, "velvo-camsim: %s\n", message.c_str());
  return code;
}

// stderr is unbuffered: one write per line keeps lines of different threads whole.
void LogLine(const std::string& line) {
  const std::string text = "velvo-camsim: " + line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace

int main(int argc, char** argv) {
  const auto commandLine = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (commandLine.err) return Fail(commandLine.err.Message() + " (see --help)", 2);
  if (commandLine.value.help) {
    std::fputs(Usage().c_str(), stdout);
    return 0;
  }
  Json file = Json::object();
  if (commandLine.value.configFile) {
    auto read = ReadConfigFile(*commandLine.value.configFile);
    if (read.err) return Fail(read.err.Message(), 2);
    file = std::move(read.value);
  }
  auto config = BuildConfig(commandLine.value, file);
  if (config.err) return Fail(config.err.Message(), 2);

  // The signals are taken by sigwait below, so every thread started from here
  // on must have them blocked. A client that hangs up must not end the program.
  sigset_t endSignals;
  sigemptyset(&endSignals);
  sigaddset(&endSignals, SIGINT);
  sigaddset(&endSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::optional<HostAddresses> addresses;
  Simulator::Hooks hooks{.log = LogLine};
  if (!config.value.assignInterface.empty()) {
    addresses.emplace(config.value.assignInterface);
    std::vector<std::string> ips;
    for (const auto& camera : config.value.cameras) ips.push_back(camera.ip);
    if (const auto err = addresses->Acquire(ips)) return Fail(err.Message());
    // Only the UDP thread calls this, and it has ended before `addresses` goes.
    hooks.addressChanged = [&addresses](const std::string& from, const std::string& to) {
      if (const auto err = addresses->Acquire({to})) LogLine(err.Message());
      addresses->Release(from);
    };
  }

  Simulator simulator(config.value, hooks);
  if (const auto err = simulator.Start()) return Fail(err.Message());
  const std::string http = config.value.http ? std::to_string(simulator.httpPort()) : "off";
  std::printf("velvo-camsim ready: %zu cameras, udp %u, http %s\n", simulator.cameraCount(),
              static_cast<unsigned>(simulator.udpPort()), http.c_str());
  std::fflush(stdout);

  int signalNumber = 0;
  sigwait(&endSignals, &signalNumber);
  LogLine(std::string("ending on ") + (signalNumber == SIGINT ? "SIGINT" : "SIGTERM"));
  simulator.Stop();
  if (addresses) addresses->ReleaseAll();
  return 0;
}
