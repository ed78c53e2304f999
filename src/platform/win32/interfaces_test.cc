/*
 * Checks the Windows interface listing: PrefixToMask against fixed prefix lengths, including ones
 * out of range, and the live list from ListInterfaceAddresses, whose entries must agree in address
 * family, mask shape and loopback flag.
 */
#include "platform/interfaces.h"

#include <gtest/gtest.h>

#include "platform/udpSocket.h"
#include "platform/win32/prefixMask.h"

namespace velvo::platform {
namespace {

TEST(WindowsInterfaces, PrefixLengthsBecomeMasks) {
  struct Case {
    bool ipv4;
    unsigned prefix;
    const char* want;
  };
  // Prefixes past 32 or 128 give empty text; for IPv6 /10 the first byte is all ones and the
  // second keeps its top two bits, hence ffc0::.
  const Case cases[] = {
      {true, 0, "0.0.0.0"},
      {true, 1, "128.0.0.0"},
      {true, 8, "255.0.0.0"},
      {true, 20, "255.255.240.0"},
      {true, 24, "255.255.255.0"},
      {true, 31, "255.255.255.254"},
      {true, 32, "255.255.255.255"},
      {true, 33, ""},
      {false, 0, "::"},
      {false, 10, "ffc0::"},
      {false, 64, "ffff:ffff:ffff:ffff::"},
      {false, 65, "ffff:ffff:ffff:ffff:8000::"},
      {false, 127, "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe"},
      {false, 128, "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
      {false, 129, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(win32::PrefixToMask(c.ipv4, c.prefix), c.want) << (c.ipv4 ? "IPv4 /" : "IPv6 /") << c.prefix;
  }
}

TEST(WindowsInterfaces, ListingHasLoopbackAndConsistentEntries) {
  auto list = ListInterfaceAddresses();
  ASSERT_FALSE(list.err) << list.err.Message();
  bool loopback4 = false;
  for (const auto& a : list.value) {
    SCOPED_TRACE(a.interfaceName + " " + a.address + " " + a.netmask);
    EXPECT_FALSE(a.interfaceName.empty());
    uint32_t address = 0, mask = 0;
    EXPECT_EQ(ParseIpv4(a.address, address), a.ipv4);
    if (a.ipv4) {
      ASSERT_TRUE(ParseIpv4(a.netmask, mask));
      const uint32_t hostBits = ~mask;
      // Adding one to the host bits clears them only when they are all low ones: /20 gives
      // hostBits 0xFFF, plus one is 0x1000, and the AND is zero.
      EXPECT_EQ(hostBits & (hostBits + 1), 0u) << "a mask is leading ones only";
      EXPECT_EQ(a.loopback, (address >> 24) == 127);
    } else {
      EXPECT_NE(a.netmask.find(':'), std::string::npos);
      EXPECT_EQ(a.loopback, a.address == "::1");
    }
    if (a.address == "127.0.0.1") {
      loopback4 = true;
      EXPECT_TRUE(a.loopback);
      EXPECT_EQ(a.netmask, "255.0.0.0");
    }
  }
  EXPECT_TRUE(loopback4) << "every machine has 127.0.0.1";
}

}  // namespace
}  // namespace velvo::platform
