// Datagrams from anyone on the network, as an endpoint handles them: parse,
// dispatch, a FindAck merged into the store, an IP change's answers with a
// change pending. One input is one or more datagrams separated by 0xFF (a
// byte that never occurs in JSON text), each at most the endpoint's buffer.
//
// What must hold after any input: every record has the camera record's 15
// fields; a record from the network carries a plain IPv4 address, the
// endpoint's interface and the clock's time; no favourite is lost; the
// settings file written afterwards reads back to the same values; a digest
// answers at most one SetIpInitAck, with the right credentials, and never
// reaches the log; every error for the user is a coded one.
#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <regex>

#include "backend/settings/settings.h"
#include "backend/teskServer/teskServer.h"
#include "backend/tools/datagrams.h"
#include "backend/tools/digests.h"
#include "backend/udpIPChange/udpIPChange.h"
#include "fuzzSupport.h"
#include "platform/ipv4.h"

namespace {

using namespace velvo;
using Json = nlohmann::ordered_json;

constexpr const char* kInterface = "127.0.0.1";
constexpr const char* kUniqueId = "UID-FUZZ";
// A password digest as the page hands it over: 128 hex digits.
const std::string kDigest(128, 'a');
constexpr std::array<const char*, 15> kCameraKeys{
    "ID",   "SerialNumber", "FirmwareVersion", "IP",       "Netmask",      "Model",           "DeviceType",
    "Name", "Location",     "Timestamp",       "Favorite", "CustomCamera", "ConnectionState", "CameraStates",
    "InterfaceIP"};

struct World {
  std::vector<fuzz::SentDatagram> sent;
  bool digestLogged = false;
  std::filesystem::path file = fuzz::ScratchFolder() / "datagram" / "VelvoVavi" / "DeviceManagerSettings.json";
  Services services = fuzz::OfflineServices(&sent);
  // Written only when asked: the writer's delay outlasts any run.
  settings::Store store{[this] { return Result<std::filesystem::path>{file, {}}; }, std::chrono::hours(24)};
  udpipchange::IpChange ipChange{services.send, services.marshal};
  std::shared_ptr<teskserver::TeskServer> endpoint;

  World() {
    std::filesystem::create_directories(file.parent_path());
    fuzz::QuietLog([this](std::string_view line) {
      if (line.find(kDigest) != std::string_view::npos) digestLogged = true;
    });
    // A real endpoint on loopback, from a port range of its own; nothing is
    // sent to it, the datagrams are handed to it directly.
    endpoint = teskserver::TeskServer::NewServer(kInterface, 47100, PortRangeList{{47100, 47199}}, false, {},
                                                 {.store = &store, .ipChange = &ipChange, .services = services});
    if (!endpoint) fuzz::Fail(__FILE__, __LINE__, "endpoint", "no port of 47100-47199 on loopback could be bound");
  }
};

World& world() {
  static World w;
  return w;
}

bool coded(const std::string& message) {
  static const std::regex code(R"(^[A-Z]+(-[A-Z]+)?-[0-9]{2}: .+)");
  return std::regex_search(message, code);
}

void checkRecord(const CameraModel& camera) {
  const Json encoded = camera;
  FUZZ_CHECK(encoded.is_object() && encoded.size() == kCameraKeys.size(), encoded.dump());
  size_t i = 0;
  for (const auto& [key, value] : encoded.items()) FUZZ_CHECK(key == kCameraKeys[i++], key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = world();
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // The same start for every input: a favourite added by hand, the
  // placeholder of a camera that had not answered, and an IP change waiting
  // for its camera's answer.
  w.store.SetDefaultSettings();
  w.store.AddCamera({.ID = "UID-FAV", .SerialNumber = "FAV0001", .IP = "127.0.0.20", .Timestamp = 1, .Favorite = true,
                     .CustomCamera = true, .ConnectionState = kStateRuntime});
  w.store.AddCamera({.ID = "UID-127.0.0.21", .SerialNumber = "SN-127.0.0.21", .IP = "127.0.0.21", .Timestamp = 1,
                     .Favorite = true, .CustomCamera = true, .ConnectionState = kStateNotFound});
  w.ipChange.SetPasswordHash(kUniqueId, kDigest);
  (void)w.ipChange.ChangeIpUsingFinder(
      w.endpoint->CurrentPort(), kInterface,
      {.SerialNumber = "FUZZ0001", .UniqueID = kUniqueId, .Ip = "127.0.0.30", .Netmask = "255.0.0.0", .Gateway = "127.0.0.1"});
  w.sent.clear();
  const bool digestInInput = input.find(kDigest) != std::string_view::npos;
  w.digestLogged = false;

  for (std::string_view datagram : fuzz::Split(input, '\xff', teskserver::TeskServer::BufferSize)) {
    if (Error err = w.endpoint->HandleMessage(datagram)) FUZZ_CHECK(coded(err.Message()), err.Message());
  }

  const settings::Settings after = w.store.Snapshot();
  size_t favourites = 0;
  for (const CameraModel& camera : after.Cameras) {
    checkRecord(camera);
    favourites += camera.Favorite ? 1 : 0;
    if (camera.SerialNumber == "FAV0001") FUZZ_CHECK(camera.Favorite && camera.CustomCamera, camera.IP);
    if (camera.Timestamp == 1) continue;  // a record the input did not touch
    // A camera that lost its address is listed, in the wrong subnet only.
    FUZZ_CHECK(platform::IsIpv4(camera.IP) || (camera.IP.empty() && camera.ConnectionState == kStateWrongSubnet),
               camera.IP);
    FUZZ_CHECK(camera.InterfaceIP == kInterface, camera.InterfaceIP);
    FUZZ_CHECK(camera.Timestamp == w.services.nowMillis(), std::to_string(camera.Timestamp));
    FUZZ_CHECK(camera.ConnectionState == kStateRuntime || camera.ConnectionState == kStateWrongSubnet,
               camera.ConnectionState);
  }
  FUZZ_CHECK(favourites >= 2, "a favourite was lost");

  // The file the store writes reads back to what the store holds.
  FUZZ_CHECK(!w.store.Save(), "the settings file could not be written");
  std::ifstream in(w.file, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  settings::Settings reread = settings::DefaultSettings();
  const Error err = settings::readSettingsText(text, reread);
  FUZZ_CHECK(!err, err.Message());
  FUZZ_CHECK(reread == after, text);

  // The digest answers one SetIpInitAck at most, from this interface, with
  // credentials made from it and the camera's nonce.
  FUZZ_CHECK(w.sent.size() <= 1, std::to_string(w.sent.size()) + " SetIpFinish sent for one digest");
  for (const auto& finish : w.sent) {
    FUZZ_CHECK(finish.interfaceIp == kInterface && finish.port == tools::kCameraPort, finish.interfaceIp);
    const Json message = Json::parse(finish.bytes, nullptr, false);
    FUZZ_CHECK(message.is_object() && message.value("MessageType", "") == "SetIpFinish", finish.bytes);
    FUZZ_CHECK(message.value("UniqueID", "") == kUniqueId, finish.bytes);
    const auto expected = tools::GetCredentials(message.value("Nonce", ""), kDigest);
    FUZZ_CHECK(!expected.err && message.value("Credentials", "") == expected.value, finish.bytes);
  }
  FUZZ_CHECK(!w.digestLogged || digestInInput, "the password digest reached the log");
  return 0;
}
