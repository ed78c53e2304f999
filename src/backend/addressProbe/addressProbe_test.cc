#include "backend/addressProbe/addressProbe.h"

#include <gtest/gtest.h>

#include "support/testSupport.h"

namespace velvo::addressprobe {
namespace {

using Strings = std::vector<std::string>;

// A machine on 10.1.0.0/24 (and loopback, and a /32), and a link on which
// 10.1.0.20 is held: what reached the link is recorded.
Services Machine(Strings& asked) {
  Services s = testing::OfflineServices();
  s.interfaces = [] {
    return Result<std::vector<platform::InterfaceAddress>>{
        {{.interfaceName = "lo", .address = "127.0.0.1", .netmask = "255.0.0.0", .ipv4 = true, .loopback = true},
         {.interfaceName = "m1", .address = "10.1.0.1", .netmask = "255.255.255.0", .ipv4 = true},
         {.interfaceName = "m2", .address = "10.2.0.1", .netmask = "255.255.255.255", .ipv4 = true}},
        {}};
  };
  s.probeNeighbours = [&asked](const Strings& addresses) {
    asked.insert(asked.end(), addresses.begin(), addresses.end());
    std::vector<bool> held;
    for (const auto& a : addresses) held.push_back(a == "10.1.0.20");
    return held;
  };
  return s;
}

TEST(AddressProbe, OnlyAddressesOnTheMachinesSubnetsAreAskedOnTheLink) {
  struct Case {
    Strings addresses;
    Strings inUse;
    Strings unchecked;
    Strings asked;
  };
  const Case cases[] = {
      {{"10.1.0.20", "10.1.0.21"}, {"10.1.0.20"}, {}, {"10.1.0.20", "10.1.0.21"}},
      // The machine's own address is held without asking.
      {{"10.1.0.1", "10.1.0.2"}, {"10.1.0.1"}, {}, {"10.1.0.2"}},
      // Another subnet, a host route's, loopback, network and broadcast: never on the wire.
      {{"192.168.5.5", "10.2.0.7", "127.0.0.9", "10.1.0.0", "10.1.0.255"},
       {},
       {"192.168.5.5", "10.2.0.7", "127.0.0.9", "10.1.0.0", "10.1.0.255"},
       {}},
      // Asked once however often it is named.
      {{"10.1.0.20", "10.1.0.20"}, {"10.1.0.20"}, {}, {"10.1.0.20"}},
      {{}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    Strings asked;
    const auto use = AddressesInUse(c.addresses, Machine(asked));
    ASSERT_FALSE(use.err) << use.err.Message();
    EXPECT_EQ(use.value.inUse, c.inUse) << ::testing::PrintToString(c.addresses);
    EXPECT_EQ(use.value.unchecked, c.unchecked) << ::testing::PrintToString(c.addresses);
    EXPECT_EQ(asked, c.asked) << ::testing::PrintToString(c.addresses);
  }
}

TEST(AddressProbe, RefusedListsAskNothing) {
  Strings tooMany;
  for (size_t i = 0; i <= kMaxAddresses; ++i) tooMany.push_back("10.1.0." + std::to_string(2 + i % 250));
  for (const auto& list : {tooMany, Strings{"10.1.0.5", "10.1.0.300"}, Strings{"010.1.0.5"}, Strings{"10.1.0.5 "}}) {
    Strings asked;
    EXPECT_TRUE(AddressesInUse(list, Machine(asked)).err);
    EXPECT_TRUE(asked.empty());
  }
}

}  // namespace
}  // namespace velvo::addressprobe
