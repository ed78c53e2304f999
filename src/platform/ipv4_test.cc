#include "platform/ipv4.h"

#include <string>

#include <gtest/gtest.h>

namespace velvo::platform {
namespace {

TEST(Ipv4, TakesStrictDottedDecimalOnly) {
  struct Case {
    std::string text;
    bool ok;
    uint32_t want;
  };
  const Case cases[] = {
      {"192.168.0.116", true, 0xC0A80074},
      {"0.0.0.0", true, 0},
      {"255.255.255.255", true, 0xFFFFFFFF},
      {"127.0.0.1", true, 0x7F000001},
      {"", false, 0},
      {"1.2.3", false, 0},
      {"1.2.3.4.5", false, 0},
      {"1.2.3.", false, 0},
      {"256.0.0.1", false, 0},
      {"1.2.3.1000", false, 0},
      {"01.2.3.4", false, 0},  // leading zeros read as octal by some parsers
      {"a.b.c.d", false, 0},
      {" 1.2.3.4", false, 0},
      {"1.2.3.4 ", false, 0},
      {"::1", false, 0},
      {"1.2.3.-4", false, 0},
      {"127.0.0.1:18090/anything?q=", false, 0},
      {"camera.local", false, 0},
      {std::string("10.0.0.5\0.evil", 14), false, 0},
  };
  for (const auto& c : cases) {
    // Preset to a marker value, so a true result has to have written the parsed number.
    uint32_t got = 0xDEADBEEF;
    EXPECT_EQ(ParseIpv4(c.text, got), c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_EQ(got, c.want) << c.text;
    }
  }
}

}  // namespace
}  // namespace velvo::platform
