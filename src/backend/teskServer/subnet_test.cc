/*
 * Checks the subnet test against a table: a camera matches only when it lies in the interface's
 * network and has the same netmask, and only unreadable addresses or an unreadable interface
 * netmask raise an error.
 */
#include "backend/teskServer/subnet.h"

#include <gtest/gtest.h>

namespace velvo::teskserver {
namespace {

TEST(Subnet, CameraMustLieInTheNetworkAndShareTheNetmask) {
  struct Case {
    const char* cameraIp;
    const char* interfaceMask;
    const char* interfaceIp;
    const char* cameraMask;
    bool same;
    bool error;
  };
  const Case cases[] = {
      {"192.168.0.50", "255.255.255.0", "192.168.0.116", "255.255.255.0", true, false},
      {"192.168.1.50", "255.255.255.0", "192.168.0.116", "255.255.255.0", false, false},
      {"192.168.0.50", "255.255.255.0", "192.168.0.116", "255.255.0.0", false, false},  // masks differ
      {"192.168.0.50", "255.255.255.0", "192.168.0.116", "", false, false},             // no camera mask: no error
      {"192.168.0.50", "255.255.255.0", "192.168.0.116", "garbage", false, false},
      {"", "255.255.255.0", "192.168.0.116", "255.255.255.0", false, true},
      {"192.168.0.50", "", "192.168.0.116", "255.255.255.0", false, true},  // interface mask not found
      {"192.168.0.50", "255.255.255.0", "fe80::1", "255.255.255.0", false, true},
      {"192.168.000.50", "255.255.255.0", "192.168.0.116", "255.255.255.0", false, true},  // leading zeros
      {"10.1.2.3", "0.0.0.0", "192.168.0.116", "0.0.0.0", true, false},
  };
  for (const auto& c : cases) {
    auto r = isSameSubnet(c.cameraIp, c.interfaceMask, c.interfaceIp, c.cameraMask);
    // On error rows the value is false as well, so both expectations hold together for them.
    EXPECT_EQ(r.value, c.same) << c.cameraIp << " " << c.cameraMask;
    EXPECT_EQ(static_cast<bool>(r.err), c.error) << c.cameraIp << " " << c.interfaceMask;
    if (r.err) {
      EXPECT_EQ(r.err.Message(), "invalid IP or netmask format");
    }
  }
}

TEST(Subnet, NetmaskComparisonNamesBadInput) {
  EXPECT_TRUE(CompareNetmasks("255.255.0.0", "255.255.0.0").value);
  EXPECT_FALSE(CompareNetmasks("255.255.0.0", "255.255.255.0").value);
  auto bad = CompareNetmasks("x", "255.0.0.0");
  EXPECT_FALSE(bad.value);
  // CompareNetmasks names both inputs in its message, unlike the fixed text that isSameSubnet
  // returns.
  EXPECT_EQ(bad.err.Message(), "invalid netmask format: x or 255.0.0.0");
}

}  // namespace
}  // namespace velvo::teskserver
