/*
 * Exercises the TeskServer UDP endpoint over real loopback sockets. It covers port-range binding
 * and its fallbacks, turning incoming datagrams into camera records in the settings store,
 * dropping malformed ones, and stopping. Each test builds its server through start() or NewServer.
 * The shared handler dependencies are a temporary settings store, an IP change whose sender does
 * nothing, offline services with a fixed clock, and an interface list holding only loopback.
 * Errors the server reports arrive through a callback into a list guarded by a mutex, because they
 * come from the server's own threads.
 */
#include "backend/teskServer/teskServer.h"

#include <thread>

#include <gtest/gtest.h>

#include "backend/settings/settings.h"
#include "backend/udpIPChange/udpIPChange.h"
#include "support/testSupport.h"

namespace velvo::teskserver {
namespace {

using namespace std::chrono_literals;
using velvo::testing::CapturedLog;

// Endpoints on loopback: real sockets, no traffic beyond this machine.
class EndpointTest : public ::testing::Test {
 protected:
  EndpointTest()
      : store_([this]() -> Result<std::filesystem::path> { return {dir_.path() / "s.json", {}}; }, 1h) {
    env_.store = &store_;
    env_.ipChange = &ipChange_;
    env_.services = velvo::testing::OfflineServices(kNow);
    env_.services.interfaces = [] {
      return Result<std::vector<platform::InterfaceAddress>>{
          {{.interfaceName = "lo", .address = "127.0.0.1", .netmask = "255.255.255.0", .ipv4 = true}}, {}};
    };
  }

  // Both range ends go in as a two-element vector. The error callback runs on the server's
  // threads, hence the lock around the shared list.
  std::shared_ptr<TeskServer> start(int64_t first, int64_t last, bool broadcast = false) {
    return TeskServer::NewServer("127.0.0.1", 15055, std::vector<int64_t>{first, last}, broadcast,
                                 [this](const Error& e) {
                                   std::lock_guard lock(mutex_);
                                   reported_.push_back(e.Message());
                                 },
                                 env_);
  }

  // A fatal ASSERT inside a void helper only returns from this helper; the calling test goes on.
  static void send(int64_t port, const std::string& data) {
    const auto sent = platform::SendDatagram("127.0.0.1", "127.0.0.1", static_cast<uint16_t>(port), data);
    ASSERT_EQ(sent.failure, platform::SendFailure::None) << sent.cause.Message();
  }


  // Returns a copy taken under the lock, so a test can poll it while the server appends.
  std::vector<std::string> reported() {
    std::lock_guard lock(mutex_);
    return reported_;
  }

  CapturedLog log_;
  velvo::testing::TempDir dir_;
  settings::Store store_;
  // Fixed clock value handed to the offline services; record timestamps are compared against it.
  static constexpr int64_t kNow = 1'700'000'000'000;
  // The stub sender returns an empty Error and sends nothing.
  udpipchange::IpChange ipChange_{[](std::string_view, std::string_view, int64_t) { return Error(); },
                                  requests::MarshalMessage};
  HandlerDependencies env_;
  std::mutex mutex_;
  std::vector<std::string> reported_;
};

// With padTo, spaces are inserted just before the final closing brace, so the JSON stays valid and
// grows to exactly padTo bytes. For example, a 300-byte answer with padTo 1024 gets 724 spaces. A
// padTo no larger than the text leaves it unchanged.
std::string findAck(const std::string& serial, const std::string& ip, const std::string& mask, size_t padTo = 0) {
  std::string s = R"({"MessageType":"FindAck","DeviceData":{"UniqueID":"U-)" + serial + R"(","Serialnumber":")" +
                  serial + R"(","Netmask":")" + mask + R"(","Ip":")" + ip +
                  R"(","FWVersion":"1.2","Model":"VZ-100","Type":"Camera","Name":"Gate","Location":"Hall",)"
                  R"("Timestamp":1})";
  s += "}";
  if (s.size() < padTo) s.insert(s.size() - 1, padTo - s.size(), ' ');
  return s;
}

TEST_F(EndpointTest, BindsTheFirstFreePortOfItsRange) {
  auto first = start(31055, 31060);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->CurrentPort(), 31055);
  // The first server still holds 31055, so the second takes the next port of the same range.
  auto second = start(31055, 31060);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->CurrentPort(), 31056);
  // 31055 is held by the first server, so the only port of this range fails.
  EXPECT_FALSE(start(31055, 31055)) << "a one-port range that is taken";
  EXPECT_TRUE(log_.Contains("Failed to bind to any port."));

  first->Stop();
  auto again = start(31055, 31060);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->CurrentPort(), 31055) << "a stopped endpoint gives its port back";
}

TEST_F(EndpointTest, IncompleteRangeFallsBackToTheDefault) {
  // A range with a single element counts as incomplete; the server still starts, on a port inside
  // the default range.
  auto server = TeskServer::NewServer("127.0.0.1", 15055, std::vector<int64_t>{31080}, false, {}, env_);
  ASSERT_TRUE(server);
  EXPECT_GE(server->CurrentPort(), kDefaultPort);
  EXPECT_LE(server->CurrentPort(), kDefaultLastPort);
  EXPECT_TRUE(log_.Contains("Port range incomplete, using the default range"));
}

TEST_F(EndpointTest, AddressTheMachineDoesNotHoldIsGivenUpAtOnce) {
  auto server = TeskServer::NewServer("192.0.2.77", 15055, std::vector<int64_t>{31100, 31200}, false, {}, env_);
  EXPECT_FALSE(server);
  // Only the one failure line: no port after the first was tried.
  const auto messages = log_.Messages();
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "Failed to bind to any port."), 1);
}

TEST_F(EndpointTest, DispatchDropsBadDatagramsAndHandlesTheRestInOrder) {
  auto server = start(31120, 31130);
  ASSERT_TRUE(server);
  // Each entry fails a different check: not JSON, a JSON array, JSON null, a MessageType in the
  // wrong case, a MessageType that is not text, no DeviceData, DeviceData as an array, and a valid
  // answer padded to 1025 bytes.
  const std::string bad[] = {
      "not json",
      "[1,2]",
      "null",
      R"({"MessageType":"findack","DeviceData":{}})",
      R"({"MessageType":5})",
      R"({"MessageType":"FindAck"})",
      R"({"MessageType":"FindAck","DeviceData":[]})",
      findAck("TOO-BIG", "127.0.0.60", "255.255.255.0", 1025),
  };
  for (const auto& d : bad) send(server->CurrentPort(), d);
  // Padded to exactly 1024 bytes, this answer is still handled, one byte under the dropped one.
  send(server->CurrentPort(), findAck("IN", "127.0.0.50", "255.255.255.0", 1024));
  send(server->CurrentPort(), findAck("OUT", "127.0.0.51", "255.255.0.0"));
  // Sent last: since datagrams are handled in arrival order, its report means both FindAcks before
  // it are already stored.
  send(server->CurrentPort(), R"({"MessageType":"SetIpFinishAck","Message":"IP change successfull"})");

  ASSERT_TRUE(velvo::testing::Eventually([&] { return !reported().empty(); }));
  const auto cameras = store_.GetCameras();
  ASSERT_EQ(cameras.size(), 2u);
  EXPECT_EQ(cameras[0].SerialNumber, "IN");
  EXPECT_EQ(cameras[0].ConnectionState, "RUNTIME");
  EXPECT_EQ(cameras[0].InterfaceIP, "127.0.0.1");
  EXPECT_EQ(cameras[0].ID, "U-IN");
  EXPECT_EQ(cameras[0].FirmwareVersion, "1.2");
  EXPECT_EQ(cameras[0].DeviceType, "Camera");
  // The camera sent Timestamp 1; the record carries the server's clock instead.
  EXPECT_NE(cameras[0].Timestamp, 1) << "our clock, not the camera's";
  EXPECT_EQ(cameras[1].SerialNumber, "OUT");
  EXPECT_EQ(cameras[1].ConnectionState, "WRONG_SUBNET");
  // Only this acknowledgement is reported; the dropped datagrams appear in the log, not through
  // the callback.
  EXPECT_EQ(reported(), std::vector<std::string>{"U-IP-03: IP change done"});
  EXPECT_TRUE(log_.Contains("Ignore message: MessageType not 'FindAck', 'SetIpInitAck' or 'SetIpFinishAck'"));
  EXPECT_TRUE(log_.Contains("Error parsing UDP message"));
  EXPECT_TRUE(log_.Contains("  -> DeviceData missing or invalid"));
}

TEST_F(EndpointTest, AnswerWithMissingMembersStillMakesARecord) {
  auto server = start(31140, 31150);
  ASSERT_TRUE(server);
  // Model is a number and Netmask is absent. Both read as empty text instead of rejecting the
  // answer, and with no netmask the camera is listed in the wrong subnet.
  send(server->CurrentPort(), R"({"MessageType":"FindAck","DeviceData":{"Serialnumber":"S","Model":7,"Ip":"127.0.0.9"}})");
  ASSERT_TRUE(velvo::testing::Eventually([&] { return !store_.GetCameras().empty(); }));
  const CameraModel c = store_.GetCameras()[0];
  EXPECT_EQ(c.Model, "");
  EXPECT_EQ(c.Netmask, "");
  EXPECT_EQ(c.ConnectionState, "WRONG_SUBNET");
  EXPECT_EQ(c.Timestamp, kNow) << "stamped by the injected clock";
}

// The address of an answer ends up in URLs and in the list the user acts on:
// only a plain IPv4 address makes a record, or none at all (a camera that has
// lost its address, listed in the wrong subnet so that the IP change can give
// it one).
TEST_F(EndpointTest, AnswerWhoseIpIsNoPlainIpv4AddressIsDropped) {
  auto server = start(31141, 31150);
  ASSERT_TRUE(server);
  // The embedded-NUL case is built with an explicit length of 11, so the NUL and the trailing ".x"
  // stay in the string. The others are URL-like text, a host name, a leading-zero octet, leading
  // whitespace, a blank and a bare number.
  const std::string notAddresses[] = {"127.0.0.1:18090/anything?q=", "camera.local", "10.0.0.05",
                                      std::string("127.0.0.9\0.x", 11), " 127.0.0.9", " ", "0"};
  for (const auto& ip : notAddresses) {
    nlohmann::ordered_json answer = {{"MessageType", "FindAck"},
                                     {"DeviceData", {{"Serialnumber", "S"}, {"Ip", ip}}}};
    // Called directly on this thread, so the store can be checked right afterwards without
    // waiting.
    EXPECT_FALSE(server->HandleMessage(answer.dump())) << answer.dump();
  }
  EXPECT_TRUE(store_.GetCameras().empty());
  EXPECT_TRUE(log_.Contains("  -> FindAck with an invalid Ip dropped"));

  // An empty, absent or non-text Ip counts as no address. The answer still makes a record with an
  // empty IP and WRONG_SUBNET, and HandleMessage still returns false for it.
  const nlohmann::ordered_json withoutAddresses[] = {
      {{"Serialnumber", "EMPTY"}, {"UniqueID", "UID-EMPTY"}, {"Ip", ""}, {"Netmask", "255.0.0.0"}},
      {{"Serialnumber", "MISSING"}, {"UniqueID", "UID-MISSING"}, {"Netmask", "255.0.0.0"}},
      {{"Serialnumber", "NOT-TEXT"}, {"UniqueID", "UID-NOT-TEXT"}, {"Ip", 2130706441}, {"Netmask", "255.0.0.0"}},
  };
  for (const auto& data : withoutAddresses) {
    nlohmann::ordered_json answer = {{"MessageType", "FindAck"}, {"DeviceData", data}};
    EXPECT_FALSE(server->HandleMessage(answer.dump())) << answer.dump();
  }
  const auto cameras = store_.GetCameras();
  ASSERT_EQ(cameras.size(), 3u);
  for (size_t i = 0; i < cameras.size(); ++i) {
    EXPECT_EQ(cameras[i].SerialNumber, withoutAddresses[i]["Serialnumber"]);
    EXPECT_EQ(cameras[i].ID, withoutAddresses[i]["UniqueID"]);
    EXPECT_EQ(cameras[i].IP, "");
    EXPECT_EQ(cameras[i].ConnectionState, "WRONG_SUBNET");
    EXPECT_EQ(cameras[i].InterfaceIP, "127.0.0.1");
  }
  // With an empty address, the subnet check fails. That failure is logged under the TeskServer
  // message rather than dropping the record.
  bool subnetError = false;
  for (const auto& record : log_.Records()) {
    subnetError |= record.value("msg", "") == "TeskServer" && record.contains("Error when checking subnet");
  }
  EXPECT_TRUE(subnetError);
}

// A hand-edited range that holds no usable port falls back to the default
// range instead of binding a port of the system's choosing.
TEST_F(EndpointTest, RangeWithoutUsablePortsTakesTheDefault) {
  // None of these ranges holds a usable port: a start of 0 (which would let the system choose),
  // only 0, a negative start, ports above 65535, and a reversed range.
  const std::vector<int64_t> ranges[] = {{0, 5}, {0, 0}, {-3, 31090}, {70000, 70010}, {31095, 31090}};
  for (const auto& range : ranges) {
    auto server = TeskServer::NewServer("127.0.0.1", 15055, range, false, {}, env_);
    ASSERT_TRUE(server) << range[0];
    EXPECT_GE(server->CurrentPort(), kDefaultPort) << range[0] << "-" << range[1];
    EXPECT_LE(server->CurrentPort(), kDefaultLastPort) << range[0] << "-" << range[1];
  }
  EXPECT_TRUE(log_.Contains("Port range invalid, using the default range"));
}

TEST_F(EndpointTest, StopEndsTheListenerAndNothingIsHandledAfterwards) {
  auto server = start(31160, 31170);
  ASSERT_TRUE(server);
  const int64_t port = server->CurrentPort();
  server->Stop();  // returns only once both threads have ended
  EXPECT_FALSE(server->Running());
  (void)platform::SendDatagram("127.0.0.1", "127.0.0.1", static_cast<uint16_t>(port),
                               findAck("LATE", "127.0.0.5", "255.255.255.0"));
  // Gives a listener that were still open time to store the late answer; no record may appear.
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(store_.GetCameras().empty());
  server->Stop();  // a second stop is harmless
}

TEST_F(EndpointTest, BroadcastVariantBindsTheLimitedBroadcastAddress) {
  auto server = start(31180, 31190, /*broadcast=*/true);
  ASSERT_TRUE(server) << "Linux lets a socket bind 255.255.255.255";
  // The broadcast flag is set, while the recorded interface stays the given 127.0.0.1.
  EXPECT_TRUE(server->UseBroadCastAddress);
  EXPECT_EQ(server->InterfaceIP, "127.0.0.1");
}

}  // namespace
}  // namespace velvo::teskserver
