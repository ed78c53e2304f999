/*
 * Exercises ServerList and GetAllInterfaceAddresses against a settings store in a temporary folder
 * and an interface lister the test controls. Each test sets the machine's addresses and may store
 * configurations first. It then builds through CreateServerList or CheckInterfaces and checks the
 * endpoints, the known addresses, the stored configurations and the captured log. Endpoints come
 * from the default factory, so ports are really bound on 127.0.0.x addresses.
 */
#include "backend/interfaces/interfaces.h"

#include <gtest/gtest.h>

#include "backend/settings/settings.h"
#include "backend/tools/netmask.h"
#include "base/jsonText.h"
#include "support/testSupport.h"

namespace velvo::interfaces {
namespace {

using namespace std::chrono_literals;
using platform::InterfaceAddress;

// A made-up machine whose "interfaces" are loopback addresses marked as
// ordinary ones, so endpoints bind real sockets without any traffic leaving.
class MadeUpMachine : public ::testing::Test {
 protected:
  MadeUpMachine()
      : store_([this]() -> Result<std::filesystem::path> { return {dir_.path() / "s.json", {}}; }, 1h) {
    env_.store = &store_;
    env_.services = velvo::testing::OfflineServices();
    // machine_ and listingFails_ are read under mutex_ because tests change them between calls; a
    // failure comes back as an error, not as an empty machine.
    env_.services.interfaces = [this]() -> Result<std::vector<InterfaceAddress>> {
      std::lock_guard lock(mutex_);
      if (listingFails_) return {{}, Error("netlink says no")};
      return {machine_, {}};
    };
  }

  void setMachine(std::vector<InterfaceAddress> m) {
    std::lock_guard lock(mutex_);
    machine_ = std::move(m);
  }
  static InterfaceAddress nic(const char* ip, const char* mask = "255.255.255.0") {
    return {.interfaceName = "eth", .address = ip, .netmask = mask, .ipv4 = true, .loopback = false};
  }
  // Stores a configuration with a port range of this test's own.
  void configure(const char* ip, int64_t first, bool enabled = true) {
    // Port 0 with the range first to first+5 lets the range decide where the endpoint binds, which
    // the port assertions below rely on.
    store_.SetInterfaceConfig(ip, 0, enabled, std::vector<int64_t>{first, first + 5}, "255.255.255.0");
  }

  velvo::testing::CapturedLog log_;
  velvo::testing::TempDir dir_;
  settings::Store store_;
  teskserver::HandlerDependencies env_;
  std::mutex mutex_;
  std::vector<InterfaceAddress> machine_;
  bool listingFails_ = false;
  teskserver::ErrorCallback noErrors_ = [](const Error&) {};
};

TEST_F(MadeUpMachine, OnlyNonLoopbackIpv4AddressesWithAMaskCount) {
  setMachine({
      {.interfaceName = "lo", .address = "127.0.0.1", .netmask = "255.0.0.0", .ipv4 = true, .loopback = true},
      {.interfaceName = "lo", .address = "::1", .netmask = "ffff:ffff::", .ipv4 = false, .loopback = true},
      nic("192.168.0.116"),
      {.interfaceName = "eth0", .address = "fe80::1", .netmask = "ffff:ffff:ffff:ffff::", .ipv4 = false},
      nic("169.254.10.20", "255.255.0.0"),
      {.interfaceName = "tun0", .address = "10.8.0.2", .netmask = "", .ipv4 = true},
      nic("192.168.0.116"),
  });
  auto all = GetAllInterfaceAddresses(env_.services.interfaces);
  ASSERT_FALSE(all.err);
  EXPECT_EQ(all.value, (std::vector<std::string>{"192.168.0.116", "169.254.10.20", "192.168.0.116"}));
  EXPECT_EQ(tools::GetInterfaceNetmask("169.254.10.20", env_.services.interfaces), "255.255.0.0");
  // An address the lister does not report, or no address at all, gives an empty netmask.
  EXPECT_EQ(tools::GetInterfaceNetmask("10.99.0.1", env_.services.interfaces), "");
  EXPECT_EQ(tools::GetInterfaceNetmask("not an address", env_.services.interfaces), "");
}

TEST_F(MadeUpMachine, NewInterfaceGetsEndpointsAndADefaultConfiguration) {
  setMachine({nic("127.0.0.21")});
  ServerList list(env_);
  list.CreateServerList(noErrors_);
  const auto servers = list.Servers();
  ASSERT_GE(servers.size(), 1u);
  EXPECT_FALSE(servers[0]->UseBroadCastAddress);
  EXPECT_EQ(servers[0]->InterfaceIP, "127.0.0.21");
  EXPECT_EQ(list.KnownAddresses(), std::vector<std::string>{"127.0.0.21"});
  const InterfaceConfig stored = store_.GetInterfaceConfigs().at("127.0.0.21");
  // The default range is 15055 to 15155, the port is whichever one the endpoint bound, and the
  // netmask comes from the listing.
  EXPECT_EQ(stored, (InterfaceConfig{"127.0.0.21", servers[0]->CurrentPort(), true,
                                     std::vector<int64_t>{15055, 15155}, "255.255.255.0"}));
}

TEST_F(MadeUpMachine, TakenPortIsStoredAsTheNextOne) {
  setMachine({nic("127.0.0.22")});
  configure("127.0.0.22", 32000);
  // Holding 32000 pushes the endpoint onto the next port of the stored range 32000 to 32005, and
  // that port is what the build stores.
  auto blocker = platform::UdpSocket::Bind("127.0.0.22", 32000);
  ASSERT_TRUE(blocker.socket) << blocker.cause.Message();
  ServerList list(env_);
  list.CreateServerList(noErrors_);
  EXPECT_EQ(store_.GetInterfaceConfigs().at("127.0.0.22").Port, 32001);
}

TEST_F(MadeUpMachine, WatchRebuildsOnlyWhenAddressesChange) {
  setMachine({nic("127.0.0.31")});
  configure("127.0.0.31", 32010);
  configure("127.0.0.32", 32020);
  ServerList list(env_);
  list.CreateServerList(noErrors_);
  const auto firstEndpoint = list.Servers().at(0);

  // The addresses are the same as at the build, so the comparison is logged but nothing is
  // rebuilt.
  list.CheckInterfaces(noErrors_);
  EXPECT_TRUE(log_.Contains("COMPARE"));
  EXPECT_FALSE(log_.Contains("Interfaces have changed."));

  setMachine({nic("127.0.0.31"), nic("127.0.0.32")});
  // Known {.31} against current {.31, .32} leaves .32 at +1 and nothing below zero.
  list.CheckInterfaces(noErrors_);
  ASSERT_TRUE(log_.Contains("Interfaces have changed."));
  for (const auto& r : log_.Records()) {
    if (r["msg"] == "Interfaces have changed.") {
      EXPECT_EQ(r["Added:"], Json::array({"127.0.0.32"}));
      EXPECT_EQ(r["Removed:"], Json::array());
    }
  }
  auto servers = list.Servers();
  // The carried endpoint comes first because .31 is listed first, and it keeps the first port of
  // its stored range.
  EXPECT_EQ(servers.at(0), firstEndpoint) << "the first interface's endpoint is carried over";
  EXPECT_EQ(firstEndpoint->CurrentPort(), 32010);
  EXPECT_EQ(list.KnownAddresses(), (std::vector<std::string>{"127.0.0.31", "127.0.0.32"}));

  setMachine({nic("127.0.0.32")});
  list.CheckInterfaces(noErrors_);
  servers = list.Servers();
  for (const auto& s : servers) EXPECT_EQ(s->InterfaceIP, "127.0.0.32");
  // Dropping .31 stops its endpoint and removes its configuration, since each build rewrites every
  // stored configuration.
  EXPECT_FALSE(firstEndpoint->Running()) << "a dropped endpoint is stopped at once";
  EXPECT_EQ(store_.GetInterfaceConfigs().count("127.0.0.31"), 0u);
}

TEST_F(MadeUpMachine, DisabledInterfaceKeepsItsConfigurationAndCountsAsKnown) {
  setMachine({nic("127.0.0.41"), nic("127.0.0.42")});
  configure("127.0.0.41", 32030, /*enabled=*/false);
  configure("127.0.0.42", 32040);
  const InterfaceConfig disabled = store_.GetInterfaceConfigs().at("127.0.0.41");
  ServerList list(env_);
  list.CreateServerList(noErrors_);
  // A disabled interface gets no endpoint, yet it stays known and its stored configuration is
  // unchanged.
  for (const auto& s : list.Servers()) EXPECT_EQ(s->InterfaceIP, "127.0.0.42");
  EXPECT_EQ(store_.GetInterfaceConfigs().at("127.0.0.41"), disabled);
  EXPECT_EQ(list.KnownAddresses(), (std::vector<std::string>{"127.0.0.41", "127.0.0.42"}));
  // Because it is known, the disabled address does not count as added, so the watch does not
  // rebuild.
  list.CheckInterfaces(noErrors_);
  EXPECT_FALSE(log_.Contains("Interfaces have changed."));

  // Switched back on: the next build gives it endpoints.
  store_.UpdateInterfaceFE("127.0.0.41", true);
  // A direct build rereads the settings and now creates endpoints for .41, which had none to carry
  // over.
  list.CreateServerList(noErrors_);
  bool found = false;
  for (const auto& s : list.Servers()) found |= s->InterfaceIP == "127.0.0.41";
  EXPECT_TRUE(found);
}

TEST_F(MadeUpMachine, FailedListingChangesNothing) {
  setMachine({nic("127.0.0.51")});
  configure("127.0.0.51", 32050);
  ServerList list(env_);
  list.CreateServerList(noErrors_);
  const auto before = list.Servers();
  const auto configs = store_.GetInterfaceConfigs();
  {
    std::lock_guard lock(mutex_);
    listingFails_ = true;
  }
  // Both entry points see the failing listing, and neither may stop, replace or forget anything.
  list.CheckInterfaces(noErrors_);
  list.CreateServerList(noErrors_);
  EXPECT_EQ(list.Servers(), before);
  EXPECT_TRUE(before.at(0)->Running());
  EXPECT_EQ(list.KnownAddresses(), std::vector<std::string>{"127.0.0.51"});
  EXPECT_EQ(store_.GetInterfaceConfigs(), configs);
  EXPECT_TRUE(log_.Contains("Error getting interface addresses:"));
}

}  // namespace
}  // namespace velvo::interfaces
