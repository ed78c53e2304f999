#include "backend/connect/connect.h"

#include <gtest/gtest.h>

namespace velvo::connect {
namespace {

TEST(OpenBrowser, OpensOnlyIpAddresses) {
  const std::pair<const char*, bool> cases[] = {
      {"192.168.0.10", true},   {"0.0.0.0", true},       {"255.255.255.255", true}, {"::1", true},
      {"fe80::1", true},        {"2001:db8::8a2e:370:7334", true}, {"::ffff:10.0.0.1", true},
      {"1:2:3:4:5:6:7:8", true}, {"abc", false},         {"192.168.000.10", false}, {"192.168.0.256", false},
      {"192.168.0", false},     {"192.168.0.10 ", false}, {" 192.168.0.10", false},  {"1.2.3.4.5", false},
      {"", false},              {"1::2::3", false},       {"1:2:3:4:5:6:7:8:9", false}, {"12345::", false},
      {"10.0.0.1/24", false},   {"evil.example", false},  {"10.0.0.1:80", false},    {":1", false},
  };
  for (const auto& [address, valid] : cases) {
    std::vector<std::string> opened;
    // The opener records every URL it gets, so a refused address is shown to call it zero times.
    const Error err = OpenBrowser(address, [&](const std::string& url) {
      opened.push_back(url);
      return Error();
    });
    if (valid) {
      EXPECT_FALSE(err) << address;
      EXPECT_EQ(opened, std::vector<std::string>{"http://" + std::string(address)});
    } else {
      EXPECT_TRUE(err.Is(errors::IP01NoValidIp)) << address;
      EXPECT_TRUE(opened.empty()) << address;
    }
  }
}

}  // namespace
}  // namespace velvo::connect
