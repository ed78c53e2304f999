/*
 * Runs each command-line command against the settings store and the program's discovery endpoints.
 * RunCommand dispatches on the command's name. scan and set-ip build a Search, which owns a
 * Reports sink and an app::Discovery: Start builds the endpoints, and Run sends find requests
 * while a callback shows progress or ends the search early. Answers land in the store, and
 * heardSince picks the records stamped since the search began. set-ip sends the change through the
 * same discovery and blocks on Reports for a verdict. Both commands stop discovery before flushing
 * the store.
 */
#include "cli/cli.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "backend/findCamOverIP/findCamOverIP.h"
#include "backend/settings/settings.h"
#include "base/jsonText.h"
#include "base/logging.h"
#include "main/discovery.h"
#include "platform/dataDir.h"
#include "platform/pathText.h"

namespace velvo::cli {
namespace {

using namespace std::chrono_literals;

// The size is checked as each chunk arrives, so at most one 64 KiB chunk past this limit is ever
// held in memory.
constexpr size_t kImportMaxBytes = 5 * 1024 * 1024;  // as the page's import
constexpr auto kVerdictWait = 10s;                   // the camera's answer to an IP change

// What the endpoints report while the command runs. An IP change's verdict is
// kept for the command; everything else only reaches the log.
class Reports {
 public:
  // Takes every error report from the endpoints. Verdicts are stored under the mutex because
  // WaitForVerdict reads them on the command's thread; every other report only reaches the log.
  void operator()(const Error& err) {
    if (isVerdict(err)) {
      std::lock_guard lock(mutex_);
      // Only the first verdict is kept; a later one never replaces it.
      if (!verdict_) verdict_ = err;
      wake_.notify_all();
      return;
    }
    logging::Error("cli: " + ErrorDetail(err));
  }
  // Returns the first verdict, or an empty Error if none came within limit. The predicate also
  // catches a verdict that arrived before the wait began, and it ignores spurious wake-ups.
  Error WaitForVerdict(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, limit, [this] { return bool(verdict_); });
    return verdict_;
  }

 private:
  // Wrong password, done, failure, or a block carrying its seconds count as the IP change's
  // verdict.
  static bool isVerdict(const Error& e) {
    return e.Is(errors::UIP02WrongPassword) || e.Is(errors::UIP03Done) || e.Is(errors::UIP04Failure) ||
           e.As<UserIpChangeBlockError>() != nullptr;
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  // Empty until the first verdict arrives; its bool conversion tests whether one has.
  Error verdict_;
};

// Discovery for a while: a find request from every endpoint (or those of
// `interfaces`) at once and then every second, until `seconds` have passed or
// `done` says so. The answers are merged into the store as the window
// program merges them.
class Search {
 public:
  Search(settings::Store& store, const Services& services, const std::vector<std::string>& interfaces)
      : discovery_(store, services, /*commandLine=*/true), interfaces_(interfaces) {}

  // Builds the endpoints; an error names an interface that has none.
  Error Start() {
    // Build must come first, because the known addresses are read from the endpoints it builds. An
    // unknown address that was asked for is reported before the check for no interfaces at all.
    discovery_.Build(std::ref(reports_));
    const auto known = discovery_.InterfaceAddresses();
    for (const auto& wanted : interfaces_) {
      if (std::find(known.begin(), known.end(), wanted) == known.end()) {
        return Error("no enabled interface has the address " + wanted);
      }
    }
    if (known.empty()) return Error("no enabled network interface to search on");
    return {};
  }

  // An empty filter admits every interface.
  bool Includes(const std::string& interfaceIp) const {
    return interfaces_.empty() ||
           std::find(interfaces_.begin(), interfaces_.end(), interfaceIp) != interfaces_.end();
  }

  // Sends a find request at once and then about once a second. Between requests it sleeps in 100
  // ms steps and asks done after each step, passing the seconds left rounded up. With 4.2 s left,
  // 4.2 + 0.999 = 5.199 gives 5. The loop leaves right after a find once no time is left, so the
  // last request is sent just before the deadline.
  void Run(int seconds, const std::function<bool(int secondsLeft)>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      // The same Includes filter that heardSince applies is handed to FindOnce for the interfaces.
      discovery_.FindOnce(std::ref(reports_), [] { return false; },
                          [this](const std::string& ip) { return Includes(ip); });
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left <= 0ms) break;
      const auto nap = std::min<std::chrono::milliseconds>(left, 1000ms);
      // Asked every 100 ms: a set-ip need not wait out the second.
      for (auto slept = 0ms; slept < nap; slept += 100ms) {
        // The last step of a nap may be shorter; a 250 ms nap sleeps 100, 100 and 50 ms.
        std::this_thread::sleep_for(std::min(100ms, nap - slept));
        const auto remaining = std::chrono::duration_cast<std::chrono::seconds>(
            end - std::chrono::steady_clock::now() + 999ms);
        // After an overshoot the remaining time is negative, and it is clamped to 0 s.
        if (done(static_cast<int>(std::max<int64_t>(remaining.count(), 0)))) return;
      }
    }
  }

  app::Discovery& discovery() { return discovery_; }
  Reports& reports() { return reports_; }

 private:
  // Declared before discovery_, so it is built before, and destroyed after, the discovery that is
  // handed a reference to it.
  Reports reports_;
  app::Discovery discovery_;
  const std::vector<std::string> interfaces_;
};

// The cameras this search heard from (their record's time stamp is no older
// than the search), through the interfaces asked for.
std::vector<CameraModel> heardSince(settings::Store& store, int64_t since, const Search& search) {
  // A record stamped before since is old news from the store. A record with no interface address
  // never counts as heard by this search.
  std::vector<CameraModel> found;
  for (auto& c : store.GetCameras()) {
    if (c.Timestamp >= since && !c.InterfaceIP.empty() && search.Includes(c.InterfaceIP)) found.push_back(std::move(c));
  }
  return found;
}

int scan(const Command& c, settings::Store& store, const Services& services, const Console& console) {
  Search search(store, services, c.interfaces);
  if (Error err = search.Start()) {
    console.err("scan: " + err.Message() + "\n");
    return kFailed;
  }
  const int64_t since = services.nowMillis();
  // The callback always returns false, so a scan always runs for the full number of seconds.
  search.Run(c.seconds, [&](int secondsLeft) {
    if (console.progress) {
      const size_t n = heardSince(store, since, search).size();
      // The "\r" returns to the start of the line and "\x1b[K" erases what an earlier, longer line
      // left behind.
      console.err("\r" + std::to_string(n) + (n == 1 ? " camera" : " cameras") + " found, " +
                  std::to_string(secondsLeft) + " s left \x1b[K");
    }
    return false;
  });
  // Erases the progress line before the results go to standard output.
  if (console.progress) console.err("\r\x1b[K");
  // Discovery stops before Flush and the final read, so no answer is merged in between and the
  // printed list matches what was written.
  search.discovery().Stop();
  store.Flush();
  // The time is read again, so staleness is judged at the moment of printing.
  console.out(RenderCameras(heardSince(store, since, search), c.format, services.nowMillis()));
  return kSuccess;
}

int list(const Command& c, settings::Store& store, const Services& services, const Console& console) {
  console.out(RenderCameras(store.GetCameras(), c.format, services.nowMillis()));
  return kSuccess;
}

int setIp(const Command& c, settings::Store& store, const Services& services, const Console& console) {
  // set-ip searches on every interface; only the serial number selects the camera.
  Search search(store, services, {});
  if (Error err = search.Start()) {
    console.err("set-ip: " + err.Message() + "\n");
    return kFailed;
  }
  const int64_t since = services.nowMillis();
  const auto findCamera = [&]() -> std::optional<CameraModel> {
    for (const auto& camera : heardSince(store, since, search)) {
      if (camera.SerialNumber == c.serial) return camera;
    }
    return std::nullopt;
  };
  // The password is asked for only after the camera is found, so a missing camera fails without a
  // prompt.
  if (console.progress) console.err("Searching for camera " + c.serial + " ...\n");
  // Run returns within about 100 ms once the serial number shows up.
  search.Run(c.seconds, [&](int) { return findCamera().has_value(); });
  const auto camera = findCamera();
  if (!camera) {
    console.err("set-ip: no camera with serial number " + c.serial + " answered within " + std::to_string(c.seconds) +
                " s\n");
    return kNotFound;
  }
  if (console.askPassword) console.err("Password for camera " + c.serial + ": ");
  auto password = console.readPassword();
  // An empty line counts as no password and ends with the usage status.
  if (password.err || password.value.empty()) {
    console.err("set-ip: the camera's password is needed (one line on standard input)\n");
    return kUsage;
  }
  udpipchange::IpChangeRequest request{.SerialNumber = camera->SerialNumber,
                                       .UniqueID = camera->ID,
                                       .Ip = c.dhcp ? camera->IP : c.ip,
                                       .Netmask = c.dhcp ? camera->Netmask : c.netmask,
                                       .Gateway = c.gateway.empty() ? "0.0.0.0" : c.gateway,
                                       .Password = std::move(password.value),
                                       .DHCP = c.dhcp};
  // The log line leaves out the password and the new address.
  logging::Info("cli -> ChangeIPAddress", "serialNumber", request.SerialNumber, "uniqueID", request.UniqueID,
                "netmask", request.Netmask, "gateway", request.Gateway, "useDHCP", request.DHCP);
  search.discovery().ChangeIp(request, std::ref(search.reports()));
  // The request's copy of the password is overwritten with zero bytes once ChangeIp has been
  // called.
  std::fill(request.Password.begin(), request.Password.end(), '\0');
  const Error verdict = search.reports().WaitForVerdict(kVerdictWait);
  search.discovery().Stop();
  store.Flush();
  // An empty Error means no verdict came within kVerdictWait.
  if (!verdict) {
    console.err("set-ip: the camera did not answer the IP change\n");
    return kFailed;
  }
  const Outcome outcome = IpChangeOutcome(verdict);
  (outcome.status == kSuccess ? console.out : console.err)(outcome.message + "\n");
  return outcome.status;
}

int add(const Command& c, settings::Store& store, const Services& services, const Console& console) {
  // The address is passed along only to name it in the "not responding" message.
  const Outcome outcome = AddOutcome(findcamoverip::AddCameraDecision(c.address, c.anyway, store, services), c.address);
  (outcome.status == kSuccess ? console.out : console.err)(outcome.message + "\n");
  return outcome.status;
}

int exportList(const Command& c, settings::Store& store, const Console& console) {
  // The export holds only Version and Cameras from a snapshot of the settings, encoded without
  // indentation and without HTML escaping.
  const settings::Settings s = store.Snapshot();
  Json root = Json::object();
  root["Version"] = s.Version;
  root["Cameras"] = Json::array();
  for (const auto& camera : s.Cameras) root["Cameras"].push_back(camera);
  const std::string text = jsontext::Encode(root, {.indent = 0, .escapeHtml = false});
  // "-" sends the JSON alone to standard output, with no summary line, so it can be piped.
  if (c.file == "-") {
    console.out(text);
    return kSuccess;
  }
  if (Error err = platform::WriteFileAtomically(platform::PathFromUtf8(c.file), text)) {
    console.err("export: " + err.Message() + "\n");
    return kFailed;
  }
  console.out("Camera list exported to " + c.file + ": " + std::to_string(s.Cameras.size()) + " cameras\n");
  return kSuccess;
}

int importList(const Command& c, settings::Store& store, const Console& console) {
  std::ifstream in(platform::PathFromUtf8(c.file), std::ios::binary);
  if (!in) {
    console.err("import: " + c.file + " cannot be opened\n");
    return kFailed;
  }
  std::string text;
  char chunk[65536];
  // read fails on the last, partial chunk, but gcount still reports its bytes. A 70 000-byte file
  // is read as 65536 bytes and then 4464.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    text.append(chunk, static_cast<size_t>(in.gcount()));
    if (text.size() > kImportMaxBytes) {
      console.err("import: " + c.file +
                  " is larger than 5 MB. A camera list exported by the Velvo Vuzo Device Manager is far smaller.\n");
      return kFailed;
    }
  }
  // Only an object with a "Cameras" key is a camera list: anything else would
  // empty the user's list for nothing.
  const Json root = Json::parse(text, nullptr, false);
  if (root.is_discarded()) {
    console.err("import: " + c.file + " is not a JSON file. Choose a camera list exported by the Velvo Vuzo Device Manager.\n");
    return kFailed;
  }
  // Cameras may be an array or null; any other type is refused before the store is touched.
  if (!root.is_object() || !root.contains("Cameras") || !(root["Cameras"].is_array() || root["Cameras"].is_null())) {
    console.err("import: " + c.file +
                " is a JSON file but holds no camera list (the key \"Cameras\" with a list of cameras).\n");
    return kFailed;
  }
  // Counted before Import replaces the list, for the message.
  const size_t replaced = store.GetCameras().size();
  if (Error err = store.Import(text)) {
    console.err("import: " + err.Message() + "\n");
    return kFailed;
  }
  console.out("Camera list imported from " + c.file + ": " + std::to_string(store.GetCameras().size()) +
              " cameras (replacing " + std::to_string(replaced) + ")\n");
  return kSuccess;
}

}  // namespace

// Maps the verdict to the exit status and the page's words. Failure and any other error both end
// in kFailed.
Outcome IpChangeOutcome(const Error& verdict) {
  if (verdict.Is(errors::UIP03Done)) {
    return {kSuccess, "The changes are being processed. The update may take up to one minute."};
  }
  if (verdict.Is(errors::UIP02WrongPassword)) return {kPasswordRefused, "Incorrect password"};
  // The block carries the number of seconds that password entry stays disabled.
  if (const auto* block = verdict.As<UserIpChangeBlockError>()) {
    return {kPasswordRefused, "Too many failed attempts. Password entry is disabled for " +
                                  std::to_string(block->Seconds) + " s."};
  }
  return {kFailed, "IP address could not be changed. Try again."};
}

Outcome AddOutcome(const Error& result, const std::string& address) {
  if (result.Is(errors::UAC03Added)) return {kSuccess, "Camera added"};
  // An address that is already in the list still ends in status 0.
  if (result.Is(errors::UAC01AlreadyFound)) return {kSuccess, "This camera has already been added"};
  if (result.Is(errors::UAC02NotReachable)) {
    return {kNotFound, "The camera with the IP address " + address +
                           " is not responding. Add it with --anyway to keep it in the list as \"Unreachable\"."};
  }
  return {kFailed, "The camera could not be added. Try again. Contact support if the issue persists."};
}

// The names match the keys the parser accepts; any other name ends in kUsage.
int RunCommand(const Command& c, settings::Store& store, const Services& services, const Console& console) {
  if (c.name == "scan") return scan(c, store, services, console);
  if (c.name == "list") return list(c, store, services, console);
  if (c.name == "set-ip") return setIp(c, store, services, console);
  if (c.name == "add") return add(c, store, services, console);
  if (c.name == "export") return exportList(c, store, console);
  if (c.name == "import") return importList(c, store, console);
  console.err("unknown command " + c.name + "\n");
  return kUsage;
}

}  // namespace velvo::cli
