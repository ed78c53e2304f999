// Discovery and the IP change across real (virtual) networks: the manager's
// side in one namespace with two interfaces on two subnets, simulated cameras
// in a namespace per link.
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "backend/interfaces/interfaces.h"
#include "backend/settings/settings.h"
#include "backend/teskFinder/teskFinder.h"
#include "backend/tools/digests.h"
#include "backend/udpIPChange/udpIPChange.h"
#include "integration/netnsLab.h"
#include "support/testSupport.h"

namespace velvo {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::NetnsLab;

// Fixture with three namespaces: the manager's and one per camera link. Each camera namespace is
// joined to the manager's by a veth pair on its own /24. The ServerList is built only after the
// test thread has entered the manager's namespace, so its endpoints and their threads open their
// sockets there.
class DiscoveryLab : public ::testing::Test {
 protected:
  // The order matters: namespaces and links exist before Enter, and Enter comes before the
  // ServerList because threads started later inherit the namespace. The test is skipped when
  // SkipReason gives a reason, for instance when not running as root.
  void SetUp() override {
    if (const std::string why = NetnsLab::SkipReason(); !why.empty()) GTEST_SKIP() << why;
    lab_ = std::make_unique<NetnsLab>();
    mgr_ = lab_->AddNamespace("m");
    cam1_ = lab_->AddNamespace("c1");
    cam2_ = lab_->AddNamespace("c2");
    // Answers from cameras outside the interface's network must still arrive.
    lab_->Sysctl(mgr_, "net/ipv4/conf/all/rp_filter", "0");
    // The default value is set too because the kernel uses the higher of the all value and the
    // per-interface value, and interfaces made later, such as m1, m2 and m3, start from default.
    lab_->Sysctl(mgr_, "net/ipv4/conf/default/rp_filter", "0");
    lab_->AddLink(mgr_, "m1", "10.61.1.1/24", cam1_, "c1", "10.61.1.2/24");
    lab_->AddLink(mgr_, "m2", "10.61.2.1/24", cam2_, "c2", "10.61.2.2/24");

    // The settings path points into the test's temporary directory, so each test starts with an
    // empty store of its own.
    store_ = std::make_unique<settings::Store>(
        [this]() -> Result<std::filesystem::path> { return {dir_.path() / "s.json", {}}; }, 1h);
    env_.store = store_.get();
    env_.ipChange = &ipChange_;
    env_.services = services_;
    lab_->Enter(mgr_);  // the endpoints and their threads live in the manager's namespace
    list_ = std::make_unique<interfaces::ServerList>(env_);
  }

  // The ServerList goes first so its endpoints stop while their namespace still exists; the lab's
  // destructor then kills the simulators and deletes the namespaces.
  void TearDown() override {
    list_.reset();
    lab_.reset();
  }

  // Starts a simulator for `cameras` in `ns`, each camera with its own address on `iface`.
  void startCameras(const std::string& ns, const std::string& iface, const json& config) {
    const auto file = dir_.path() / (ns + ".json");
    std::ofstream(file) << config.dump();
    std::string output;
    // Spawn waits for the simulator's ready line. A pid of -1 means the line never came or the
    // process ended first, and `output` then holds what it printed.
    const pid_t pid = lab_->Spawn(ns,
                                  {VELVO_CAMSIM_PATH, "--config", file.string(), "--assign-addresses", iface,
                                   "--no-http"},
                                  "velvo-camsim ready", &output);
    ASSERT_GT(pid, 0) << "camera simulator did not start: " << output;
  }

  // Sends one finder request from every endpoint's current port and interface address. Failures go
  // into the same list as endpoint errors, so an empty reported() covers both.
  void findEverywhere() {
    for (const auto& s : list_->Servers()) {
      if (Error err = teskfinder::Find(s->CurrentPort(), s->InterfaceIP, services_.send, services_.marshal)) report(err);
    }
  }

  teskserver::ErrorCallback reporter() {
    return [this](const Error& e) { report(e); };
  }
  // Locked because the callback may be called from endpoint threads while the test thread reads
  // the list.
  void report(const Error& e) {
    std::lock_guard lock(mutex_);
    reported_.push_back(e.Message());
  }
  // Returns a copy, so callers inspect it without holding the lock.
  std::vector<std::string> reported() {
    std::lock_guard lock(mutex_);
    return reported_;
  }


  // Linear scan of the stored cameras; nullopt until discovery has recorded that serial.
  std::optional<CameraModel> camera(const std::string& serial) {
    for (const auto& c : store_->GetCameras())
      if (c.SerialNumber == serial) return c;
    return std::nullopt;
  }

  // The uniqueId "UID-<serial>" is the key that change() stores the password hash under.
  static json cam(const std::string& serial, const std::string& ip, const std::string& netmask) {
    return {{"serial", serial}, {"uniqueId", "UID-" + serial}, {"ip", ip}, {"netmask", netmask}};
  }

  velvo::testing::TempDir dir_;
  std::unique_ptr<NetnsLab> lab_;
  std::string mgr_, cam1_, cam2_;
  std::unique_ptr<settings::Store> store_;
  // The manager's side runs for real, inside its namespace.
  const Services services_ = SystemServices();
  // Declared after services_, so that member is already built when this initializer uses its send
  // and marshal.
  udpipchange::IpChange ipChange_{services_.send, services_.marshal};
  // Filled in SetUp with pointers to store_ and ipChange_, which must outlive list_.
  teskserver::HandlerDependencies env_;
  std::unique_ptr<interfaces::ServerList> list_;
  std::mutex mutex_;
  std::vector<std::string> reported_;
};

TEST_F(DiscoveryLab, CamerasOnEveryInterfaceAreFoundWithTheirSubnetState) {
  startCameras(cam1_, "c1",
               {{"cameras",
                 {cam("A", "10.61.1.10", "255.255.255.0"), cam("B", "10.61.1.11", "255.255.0.0"),
                  cam("C", "10.61.9.12", "255.255.255.0")}}});
  startCameras(cam2_, "c2", {{"cameras", {cam("D", "10.61.2.10", "255.255.255.0")}}});

  // Port 15055 is taken on the first interface: its endpoint takes the next.
  auto blocker = platform::UdpSocket::Bind("10.61.1.1", 15055);
  ASSERT_TRUE(blocker.socket) << blocker.cause.Message();

  list_->CreateServerList(reporter());
  const auto configs = store_->GetInterfaceConfigs();
  ASSERT_EQ(configs.size(), 2u);
  EXPECT_EQ(configs.at("10.61.1.1").Port, 15056);
  EXPECT_EQ(configs.at("10.61.1.1").Netmask, "255.255.255.0");
  EXPECT_EQ(configs.at("10.61.2.1").Port, 15055);

  findEverywhere();
  ASSERT_TRUE(velvo::testing::Eventually([&] { return store_->GetCameras().size() == 4; }))
      << store_->GetCameras().size() << " cameras";
  const std::pair<const char*, const char*> want[] = {
      {"A", "RUNTIME"}, {"B", "WRONG_SUBNET"}, {"C", "WRONG_SUBNET"}, {"D", "RUNTIME"}};
  for (const auto& [serial, state] : want) {
    auto c = camera(serial);
    ASSERT_TRUE(c) << serial;
    EXPECT_EQ(c->ConnectionState, state) << serial;
    EXPECT_EQ(c->InterfaceIP, serial[0] == 'D' ? "10.61.2.1" : "10.61.1.1") << serial;
  }
  EXPECT_TRUE(reported().empty());
}

TEST_F(DiscoveryLab, AddedAndRemovedInterfacesFollowTheWatch) {
  startCameras(cam1_, "c1", {{"cameras", {cam("A", "10.61.1.10", "255.255.255.0")}}});
  list_->CreateServerList(reporter());
  // Keeps the original endpoint objects so they can be checked after the interface list changes.
  const auto first = list_->Servers();

  const std::string cam3 = lab_->AddNamespace("c3");
  lab_->AddLink(mgr_, "m3", "10.61.3.1/24", cam3, "c3", "10.61.3.2/24");
  startCameras(cam3, "c3", {{"cameras", {cam("E", "10.61.3.10", "255.255.255.0")}}});
  list_->CheckInterfaces(reporter());
  EXPECT_EQ(list_->KnownAddresses(), (std::vector<std::string>{"10.61.1.1", "10.61.2.1", "10.61.3.1"}));
  // Endpoints that existed before the check must still be running after a new interface appears.
  for (const auto& s : first) EXPECT_TRUE(s->Running()) << "carried over: " << s->InterfaceIP;

  findEverywhere();
  ASSERT_TRUE(velvo::testing::Eventually([&] { return camera("E") && camera("A"); }));
  EXPECT_EQ(camera("E")->InterfaceIP, "10.61.3.1");

  // Deleting one end of a veth pair removes its peer as well, so c1 disappears along with m1.
  lab_->DeleteLink(mgr_, "m1");
  list_->CheckInterfaces(reporter());
  EXPECT_EQ(list_->KnownAddresses(), (std::vector<std::string>{"10.61.2.1", "10.61.3.1"}));
  for (const auto& s : list_->Servers()) EXPECT_NE(s->InterfaceIP, "10.61.1.1");
  for (const auto& s : first) {
    if (s->InterfaceIP == "10.61.1.1") {
      EXPECT_FALSE(s->Running());
    }
  }
  // The removed interface's stored configuration must be dropped, not just its endpoint stopped.
  EXPECT_EQ(store_->GetInterfaceConfigs().count("10.61.1.1"), 0u);
}

class IpChangeLab : public DiscoveryLab {
 protected:
  // Runs the first step on every interface endpoint, as the controller does,
  // and waits for the camera's verdict.
  std::string change(const std::string& serial, const std::string& password, const std::string& newIp) {
    // The first message reported after `before` is taken as the camera's verdict. The hash is
    // stored under the unique id before any request goes out.
    const size_t before = reported().size();
    ipChange_.SetPasswordHash("UID-" + serial, tools::calculateSHA512Digest("admin", password).value);
    for (const auto& s : list_->Servers()) {
      // Endpoints flagged for the broadcast address are skipped; only per-interface endpoints
      // send.
      if (s->UseBroadCastAddress) continue;
      EXPECT_FALSE(ipChange_.ChangeIpUsingFinder(s->CurrentPort(), s->InterfaceIP,
                                                 {.SerialNumber = serial,
                                                  .UniqueID = "UID-" + serial,
                                                  .Ip = newIp,
                                                  .Netmask = "255.255.255.0",
                                                  .Gateway = "10.61.1.254"}));
    }
    // If nothing new is reported before Eventually gives up, the result is "no answer". When
    // several messages arrive, only the first counts.
    if (!velvo::testing::Eventually([&] { return reported().size() > before; })) return "no answer";
    return reported()[before];
  }
};

// With lockoutAttempts 2, two wrong passwords lock L out, so the third attempt is blocked even
// with the right password. The retry time must lie in (0, 120].
TEST_F(IpChangeLab, RightPasswordMovesTheCameraWrongOnesLeadToTheLockOut) {
  json config = {{"lockoutAttempts", 2},
                 {"lockoutSeconds", 120},
                 {"cameras", {cam("A", "10.61.1.10", "255.255.255.0"), cam("L", "10.61.1.11", "255.255.255.0")}}};
  config["cameras"][0]["password"] = "right";
  config["cameras"][1]["password"] = "right";
  startCameras(cam1_, "c1", config);
  list_->CreateServerList(reporter());

  EXPECT_EQ(change("A", "right", "10.61.1.77"), "U-IP-03: IP change done");
  findEverywhere();
  ASSERT_TRUE(velvo::testing::Eventually(
      [&] { return camera("A") && camera("A")->IP == "10.61.1.77" && camera("L"); }));
  // Two records, not three: after the move, A's record is updated at its new address instead of a
  // second one being added.
  EXPECT_EQ(store_->GetCameras().size(), 2u) << "the moved camera keeps its one record";

  EXPECT_EQ(change("L", "wrong", "10.61.1.78"), "U-IP-02: Wrong password!");
  EXPECT_EQ(change("L", "wrong", "10.61.1.78"), "U-IP-02: Wrong password!");
  const std::string blocked = change("L", "right", "10.61.1.78");
  EXPECT_TRUE(blocked.starts_with("U-IP-05: IP change block (retry in ")) << blocked;
  // stoi reads the leading digits after the prefix and stops at the first non-digit.
  const int seconds = std::stoi(blocked.substr(std::string("U-IP-05: IP change block (retry in ").size()));
  EXPECT_GT(seconds, 0);
  EXPECT_LE(seconds, 120);
}

TEST_F(IpChangeLab, CameraSpeakingAnotherVersionIsRefused) {
  json config = {{"version", "1.0"}, {"cameras", {cam("A", "10.61.1.10", "255.255.255.0")}}};
  startCameras(cam1_, "c1", config);
  list_->CreateServerList(reporter());
  // The simulator speaks version "1.0", which the manager refuses in the first step; the test also
  // expects no password hash to remain stored for UID-A afterwards.
  EXPECT_EQ(change("A", "admin", "10.61.1.77"), "DHCP-03: Wrong version in SetIpInitAck");
  EXPECT_EQ(ipChange_.GetPasswordHash("UID-A"), "");
}

}  // namespace
}  // namespace velvo
