/*
 * Binds the page's named calls to the settings store, the controller and the range scanner, and
 * sends outcomes back as events on the bus. The constructor builds the controller with SendError
 * as its error channel, and the scanner with a callback that forwards progress as "ScanProgress"
 * events. Register fills the registry area by area. Most calls answer nothing and tell the user
 * through SendError, while getters, refused ranges and malformed lists answer in the call's own
 * result. Shutdown stops the scanner, then the controller, and closes the store last.
 */
#include "main/app.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>

#include "backend/addressProbe/addressProbe.h"
#include "backend/connect/connect.h"
#include "backend/findCamOverIP/findCamOverIP.h"
#include "backend/firewallStates/firewallStates.h"
#include "backend/logging/finderLogger.h"
#include "backend/openDir/openDir.h"
#include "backend/scanRanges/scanRanges.h"
#include "backend/settings/settings.h"
#include "base/logging.h"
#include "platform/dataDir.h"
#include "platform/pathText.h"

namespace velvo::app {

using shell::ArgType;
using shell::CallResult;
using shell::Json;

namespace {

// A call result with a null value and no error text. fromError turns a failed Error into the
// call's own error text instead of a notice, and gives none() on success.
CallResult none() { return {nullptr, std::nullopt}; }
CallResult fromError(const Error& err) {
  if (err) return {nullptr, err.Message()};
  return none();
}

}  // namespace

// services_ is set from the moved parameter before the body runs, so the controller and scanner
// receive the member, not the moved-from argument. Their callbacks capture this, so they must not
// outlive the App; the unique_ptr members that own them are destroyed before the App's other
// fields.
App::App(settings::Store& store, shell::EventBus& events, shell::Shell& shell, FirewallActions firewall,
         Services services, ControllerOptions options)
    : store_(store), events_(events), shell_(shell), firewall_(std::move(firewall)), services_(std::move(services)) {
  controller_ = std::make_unique<Controller>(
      store_, events_, shell_, [this](const Error& e) { SendError(e); }, services_, std::move(options));
  // Each progress report becomes one event with six fields, named as the page reads them.
  scanner_ = std::make_unique<scanranges::RangeScanner>(store_, services_, [this](const scanranges::ScanProgress& p) {
    events_.Emit("ScanProgress", Json{{"Asked", p.asked},
                                      {"Total", p.total},
                                      {"Found", p.found},
                                      {"SecondsLeft", p.secondsLeft},
                                      {"Running", p.running},
                                      {"Cancelled", p.cancelled}});
  });
}

void App::StartUp() {
  logging::Info("App -> StartUp runs");
  controller_->StartController();
}

// Only logs. Nothing starts here; the controller is started later by NotSetFirewallRuleApp or the
// page's StartController call.
void App::StartUpDelayUDP() { logging::Info("App -> StartUpFirewallMode runs"); }

void App::DomReady() {
  const WindowSettings window = store_.GetWindow();
  // A hand-edited file may hold any int64; the window system takes int.
  shell_.WindowSetPosition(static_cast<int>(SaturatedWindowPosition(double(window.X))),
                           static_cast<int>(SaturatedWindowPosition(double(window.Y))));
  // Shown only after the move, so the window first appears at its saved place.
  shell_.WindowShow();
}

// Successes such as M01InterfacesRefreshed and M02SettingsImported also pass through here, so
// every notice is logged at error level as well as emitted.
void App::SendError(const Error& err) {
  const std::string text = ErrorDetail(err);
  logging::Error("SendError: " + text);
  events_.Emit("SendError", text);
}

// The scanner is cancelled and awaited before the controller stops, and the store closes only
// after both, so neither writes to a closed store.
void App::Shutdown() {
  scanner_->Cancel();  // a scan ends within its requests' time limit
  scanner_->Wait();
  controller_->Stop();
  store_.Close();
}

// The dialog receives the content too. A browser download or an empty path writes nothing and
// counts as success. The file opens in binary mode, so the bytes are written unchanged.
Error App::saveFile(const std::string& content, const std::string& defaultName,
                    std::vector<shell::FileFilter> filters) {
  logging::Info("App -> SaveFile");
  auto target = shell_.SaveFileDialog({.Title = "Save " + defaultName, .DefaultFilename = defaultName,
                                       .Filters = std::move(filters)},
                                      content);
  if (target.err) return target.err;
  if (target.value.downloadedByBrowser || target.value.path.empty()) return {};
  // The dialog answers in UTF-8, which the narrow fopen would not read as such on Windows.
  std::FILE* f = platform::OpenFile(platform::PathFromUtf8(target.value.path), "wb");
  if (!f) return Error("open " + target.value.path + ": " + std::strerror(errno));
  // Both steps run before either is judged, so the file is closed even after a short write. The
  // errno then reported is from whichever call failed last.
  const bool written = std::fwrite(content.data(), 1, content.size(), f) == content.size();
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) return Error("write " + target.value.path + ": " + std::strerror(errno));
  return {};
}

udpipchange::IpChangeRequest IpChangeRequestFromPage(const Json& a) {
  // The page's order: serial, unique ID, address, netmask, gateway, password, DHCP.
  return {.SerialNumber = a[0],
          .UniqueID = a[1],
          .Ip = a[2],
          .Netmask = a[3],
          .Gateway = a[4],
          .Password = a[5],
          .DHCP = a[6].get<bool>()};
}

// Most methods answer the page through a notice, not through the call's
// result: they log that they run, act, and pass a failure (or a success the
// user should hear of) to SendError.
void App::registerAction(shell::Registry& r, std::string name, std::vector<ArgType> args, std::string logLine,
                         std::function<Error(const Json&)> act) {
  // The log line is skipped when empty (UpdateInterfaceList, RefreshInterfaceConfigs). Any
  // non-empty Error the act returns goes to SendError, success notices included, and the call
  // itself always answers none.
  r.Register(std::move(name), std::move(args),
             [this, logLine = std::move(logLine), act = std::move(act)](const Json& a) {
               if (!logLine.empty()) logging::Info(logLine);
               if (Error err = act(a)) SendError(err);
               return none();
             });
}

void App::Register(shell::Registry& r) {
  registerCameras(r);
  registerSettings(r);
  registerFirewall(r);
  registerFiles(r);
  registerApplication(r);
  registerScanRanges(r);
  registerBatch(r);
}

void App::registerCameras(shell::Registry& r) {
  // The second argument keeps a camera that does not answer.
  r.Register("AddCameraOverIP", {ArgType::String, ArgType::Bool}, [this](const Json& a) {
    const std::string ip = a[0];
    logging::Info("App -> AddCameraOverIp runs", "IP", ip, "addAnyway", a[1].get<bool>());
    // Every outcome, success included, is a notice.
    SendError(findcamoverip::AddCameraDecision(ip, a[1].get<bool>(), store_, services_));
    return none();
  });
  registerAction(r, "SetFavoriteStatus", {ArgType::String, ArgType::Bool}, "App -> SetFavoriteStatus runs",
                 [this](const Json& a) { return store_.UpdateFavorite(a[0].get<std::string>(), a[1].get<bool>()); });
  // Every element is checked before anything is removed, so one non-string fails the call and
  // leaves the list untouched.
  r.Register("RemoveCameraListFromSettings", {ArgType::Array}, [this](const Json& a) {
    logging::Info("App -> RemoveCameraListFromSettings runs");
    std::vector<std::string> ips;
    for (const auto& ip : a[0]) {
      if (!ip.is_string()) return CallResult{nullptr, "addresses must be strings"};
      ips.push_back(ip.get<std::string>());
    }
    if (Error err = store_.RemoveCameraList(ips)) SendError(err);
    return none();
  });
  // Echoes the page's array back as an event; nothing is stored.
  r.Register("SendCameraData", {ArgType::Array}, [this](const Json& a) {
    events_.Emit("SendCameraData", a[0]);
    return none();
  });
  // The controller's feed comes as text and is parsed into the call's value.
  r.Register("GetCameraData", {}, [this](const Json&) {
    return CallResult{Json::parse(controller_->FeedText()), std::nullopt};
  });
  // The call returns at once; the picture follows as an event.
  registerAction(r, "DownloadAvatar", {ArgType::String}, "App -> DownloadAvatar runs", [this](const Json& a) {
    controller_->DownloadAvatarInController(a[0].get<std::string>());
    return Error();
  });
  registerAction(r, "OpenBrowser", {ArgType::String}, "App -> OpenBrowser runs", [this](const Json& a) {
    // The shell opens the URL that connect::OpenBrowser hands back, and that step never fails.
    return connect::OpenBrowser(a[0].get<std::string>(), [this](const std::string& url) {
      shell_.BrowserOpenURL(url);
      return Error();
    });
  });
  r.Register("ChangeIPAddress",
             {ArgType::String, ArgType::String, ArgType::String, ArgType::String, ArgType::String, ArgType::String,
              ArgType::Bool},
             [this](const Json& a) {
               const auto request = IpChangeRequestFromPage(a);
               // The log line names neither the new address nor the password. The outcome reaches
               // the page through the controller, not through this call's result.
               logging::Info("App -> ChangeIPAddress runs", "serialNumber", request.SerialNumber, "uniqueID",
                             request.UniqueID, "netmask", request.Netmask, "gateway", request.Gateway, "useDHCP",
                             request.DHCP);
               controller_->ChangeIp(request);
               return none();
             });
}

void App::registerSettings(shell::Registry& r) {
  r.Register("GetSettings", {}, [this](const Json&) { return CallResult{store_.GetSettings(), std::nullopt}; });
  registerAction(r, "SetLanguage", {ArgType::String}, "App -> SetLanguage runs",
                 [this](const Json& a) { return store_.SetLanguage(a[0].get<std::string>()); });
  registerAction(r, "AddViewSettings", {ArgType::String}, "App -> AddViewSettings runs",
                 [this](const Json& a) { return store_.AddViewSettings(a[0].get<std::string>()); });
  registerAction(r, "ChangeFirewallHintState", {ArgType::Bool}, "App -> ChangeFirewallHintState runs",
                 [this](const Json& a) { return store_.ChangeFirewallHintState(a[0].get<bool>()); });
  // Logs the raw argument before storing it; a store failure becomes a notice.
  r.Register("EnableDebugLog", {ArgType::Bool}, [this](const Json& a) {
    logging::Info("App -> EnableDebugLog runs", "enabled", a[0]);
    if (Error err = store_.EnableDebugLog(a[0].get<bool>())) SendError(err);
    return none();
  });
  // Either the import's failure or M02SettingsImported is sent, so the user always hears the
  // outcome.
  r.Register("ImportSettings", {ArgType::String}, [this](const Json& a) {
    logging::Error("App -> Import Settings");
    const Error err = store_.Import(a[0].get<std::string>());
    SendError(err ? err : errors::M02SettingsImported);
    return none();
  });
  registerAction(r, "UpdateInterfaceList", {ArgType::String, ArgType::Bool}, "", [this](const Json& a) {
    store_.UpdateInterfaceFE(a[0].get<std::string>(), a[1].get<bool>());
    return Error();
  });
  // Always ends in the M01InterfacesRefreshed notice after the refresh.
  registerAction(r, "RefreshInterfaceConfigs", {}, "", [this](const Json&) {
    controller_->RefreshInterfaces();
    return errors::M01InterfacesRefreshed;
  });
}

void App::registerFirewall(shell::Registry& r) {
  // Without a read action, the state is reported as kNotSupported. The answer carries the rule
  // state, the stored flag and the system name.
  r.Register("GetFirewallRuleApp", {}, [this](const Json&) {
    logging::Info("App -> GetFirewall runs");
    const std::string state = firewall_.read ? firewall_.read() : firewall::kNotSupported;
    logging::Info("FirewallState is ", "firewallState", state);
    const std::string flag = store_.GetFirewallFlag();
    logging::Info("FirewallFlag is ", "firewallFlag", flag);
    Json answer = Json::object();
    answer["rule"] = state;
    answer["flag"] = flag;
    // The page words its firewall texts for the system's own firewall.
#ifdef _WIN32
    answer["system"] = "windows";
#else
    answer["system"] = "linux";
#endif
    return CallResult{answer, std::nullopt};
  });
  // An unset action does nothing. A set one may end the process, in which case no notice follows.
  registerAction(r, "AddFirewallRuleApp", {}, "App -> SetFirewall", [this](const Json&) {
    if (firewall_.add) firewall_.add();
    return Error();
  });
  registerAction(r, "DeleteFirewallRuleApp", {}, "App -> DeleteFirewall", [this](const Json&) {
    if (firewall_.remove) firewall_.remove();
    return Error();
  });
  // The flag is recorded before the controller starts. StartUpDelayUDP starts nothing, so
  // declining the rule is what starts it in that mode.
  registerAction(r, "NotSetFirewallRuleApp", {}, "App -> NotSetFirewall", [this](const Json&) {
    store_.SetFirewallFlag(firewall::kNotSet);
    controller_->StartController();
    return Error();
  });
}

void App::registerFiles(shell::Registry& r) {
  // Save failures answer in the call's result, not as notices.
  r.Register("SaveSettingsFile", {ArgType::String}, [this](const Json& a) {
    logging::Info("App -> Save settings file");
    return fromError(saveFile(a[0], "VelvoVaviDeviceManagerSettings.json", {{"Config files", "*.json"}}));
  });
  // Every filter is checked before the dialog opens. A missing DisplayName or Pattern becomes an
  // empty text.
  r.Register("SaveFile", {ArgType::String, ArgType::String, ArgType::Array}, [this](const Json& a) {
    std::vector<shell::FileFilter> filters;
    for (const auto& f : a[2]) {
      if (!f.is_object()) return CallResult{nullptr, "a file filter must be an object"};
      filters.push_back({f.value("DisplayName", ""), f.value("Pattern", "")});
    }
    return fromError(saveFile(a[0], a[1], std::move(filters)));
  });
  r.Register("SaveLicensesFile", {}, [this](const Json&) {
    logging::Info("App -> Save licenses file");
    return fromError(saveFile(LicensesText(), "VelvoVaviDeviceManagerLicenses.txt", {{"Text files", "*.txt"}}));
  });
  // A path that cannot be resolved answers "", never an error.
  r.Register("GetLogFilePath", {}, [](const Json&) {
    auto path = platform::ResolveDataFile(logging::kLogFileRelativePath);
    return CallResult{path.err ? std::string() : platform::Utf8FromPath(path.value), std::nullopt};
  });
  // The file manager is started, not waited for.
  r.Register("OpenLog", {}, [this](const Json&) {
    logging::Error("App -> OpenDir runs");
    opendir::OpenDirWrapper(opendir::LogFolder(), services_.openFolder);
    return none();
  });
}

void App::registerApplication(shell::Registry& r) {
  // _Exit skips destructors and exit handlers, so the store is closed and every C stream is
  // flushed by hand first. The scanner and controller are not stopped.
  r.Register("CloseApplication", {}, [this](const Json&) {
    store_.Close();  // sightings not yet written would be lost otherwise
    std::fflush(nullptr);
    std::_Exit(0);
    return none();
  });
  r.Register("NavigateTo", {ArgType::String}, [this](const Json& a) {
    events_.Emit("SendNavigate", a[0]);
    return none();
  });
  // Args are joined by commas, with non-strings in their JSON form: ["-v", 3] gives "-v,3". A
  // missing or non-array Args gives an empty text.
  r.Register("OnSecondInstanceLaunch", {ArgType::Object}, [this](const Json& a) {
    std::string args;
    if (auto it = a[0].find("Args"); it != a[0].end() && it->is_array()) {
      for (const auto& arg : *it) {
        if (!args.empty()) args += ",";
        args += arg.is_string() ? arg.get<std::string>() : arg.dump();
      }
    }
    logging::Error("User opens second instance", "FROM", a[0].value("WorkingDirectory", ""), "args", args);
    shell_.WindowUnminimise();
    SendError(errors::OP05MultipleInstances);
    return none();
  });
  // A string becomes the text as it is; any other value is sent in its JSON form.
  r.Register("SendError", {ArgType::Any}, [this](const Json& a) {
    SendError(Error(a[0].is_string() ? a[0].get<std::string>() : a[0].dump()));
    return none();
  });
  r.Register("StartController", {}, [this](const Json&) {
    controller_->StartController();
    return none();
  });
}

// The ranges searched beyond the broadcast domain. A refused range is the
// call's result, {"Problem": key, "Other": overlapped range}, which the page
// words in its language; null when the range was stored.
void App::registerScanRanges(shell::Registry& r) {
  // The edit returns an error on refusal so that ChangeScanRanges sees a failed change. The
  // refusal is checked before the save error, so a refused range answers with its reason and is
  // never sent as a notice.
  r.Register("AddScanRange", {ArgType::String, ArgType::String}, [this](const Json& a) {
    logging::Info("App -> AddScanRange runs");
    scanranges::Refusal refusal;
    const Error saved = store_.ChangeScanRanges([&](std::vector<ScanRange>& ranges) {
      refusal = scanranges::AddRange(ranges, a[0].get<std::string>(), a[1].get<std::string>());
      return refusal.problem == scanranges::Problem::None ? Error() : Error("range refused");
    });
    if (refusal.problem != scanranges::Problem::None)
      return CallResult{Json{{"Problem", scanranges::ProblemKey(refusal.problem)}, {"Other", refusal.other}},
                        std::nullopt};
    if (saved) SendError(saved);
    return none();
  });
  // Removes every stored range whose text equals the name exactly. An unknown name changes nothing
  // and is no error.
  registerAction(r, "RemoveScanRange", {ArgType::String}, "App -> RemoveScanRange runs", [this](const Json& a) {
    const std::string range = a[0];
    return store_.ChangeScanRanges([&](std::vector<ScanRange>& ranges) {
      std::erase_if(ranges, [&](const ScanRange& stored) { return stored.Range == range; });
      return Error();
    });
  });
  // The ranges named (all when none is named); the call answers whether the
  // scan started: false while another runs. Progress follows as events.
  r.Register("StartRangeScan", {ArgType::Array}, [this](const Json& a) {
    // Every name is checked before the scan starts, so a non-string fails the call without
    // starting anything.
    std::vector<std::string> which;
    for (const auto& range : a[0]) {
      if (!range.is_string()) return CallResult{nullptr, "ranges must be strings"};
      which.push_back(range.get<std::string>());
    }
    logging::Info("App -> StartRangeScan runs", "ranges", which.size());
    return CallResult{scanner_->Start(scanranges::AddressesOf(store_.GetScanRanges(), which)), std::nullopt};
  });
  r.Register("CancelRangeScan", {}, [this](const Json&) {
    logging::Info("App -> CancelRangeScan runs");
    scanner_->Cancel();
    return none();
  });
}

// The batch of IP changes: the page plans and runs it, one camera at a time,
// through ChangeIPAddress; these two ask the link and find a moved camera.
void App::registerBatch(shell::Registry& r) {
  // {"inUse": [...], "unchecked": [...]}; a call's error for a list it refuses.
  r.Register("ProbeAddresses", {ArgType::Array}, [this](const Json& a) {
    // The count is logged before the elements are checked. A failure of the probe becomes the
    // call's error rather than a notice.
    logging::Info("App -> ProbeAddresses runs", "count", a[0].size());
    std::vector<std::string> addresses;
    for (const auto& ip : a[0]) {
      if (!ip.is_string()) return CallResult{nullptr, "addresses must be strings"};
      addresses.push_back(ip.get<std::string>());
    }
    auto use = addressprobe::AddressesInUse(addresses, services_);
    if (use.err) return CallResult{nullptr, use.err.Message()};
    Json answer = Json::object();
    answer["inUse"] = use.value.inUse;
    answer["unchecked"] = use.value.unchecked;
    return CallResult{answer, std::nullopt};
  });
  // {"found": bool, "ip": the address last known ("" if never seen)}.
  r.Register("FindCameraAt", {ArgType::String, ArgType::String}, [this](const Json& a) {
    // Both arguments convert straight from Json to text.
    const std::string serial = a[0], ip = a[1];
    logging::Info("App -> FindCameraAt runs", "serialNumber", serial, "ip", ip);
    const auto found = controller_->FindCameraAt(serial, ip);
    Json answer = Json::object();
    answer["found"] = found.found;
    answer["ip"] = found.last ? found.last->IP : "";
    return CallResult{answer, std::nullopt};
  });
}

}  // namespace velvo::app
