/*
 * Pins the wire bytes of each request type against golden files, and checks that empty strings are
 * kept and invalid bytes are replaced.
 */
#include "backend/requests/encoding.h"

#include <gtest/gtest.h>

#include "support/testSupport.h"

namespace velvo::requests {
namespace {

using velvo::testing::Golden;

TEST(MarshalMessage, RequestsMatchTheirGoldenBytes) {
  const teskfinder::BroadcastMessage find{.HostPort = 15055, .HostIp = "192.168.0.116"};
  const udpipchange::SetIpInit init{.Camera = "SN0001", .HostPort = 15099, .HostIp = "10.0.0.2", .UniqueID = "UID-0001"};
  const udpipchange::SetIpFinish finish{.Camera = "SN0001",
                                        .HostPort = 15099,
                                        .HostIp = "10.0.0.2",
                                        .Nonce = "n<1>&",
                                        .Credentials = "ab",
                                        .DHCP = true,
                                        .Gateway = "10.0.0.1",
                                        .Ip = "10.0.0.9",
                                        .Netmask = "255.0.0.0",
                                        .UniqueID = "UID-0001",
                                        .Version = "2.0"};
  // The finish request's nonce holds <, > and &, so its golden file fixes how HTML escaping writes
  // them.
  const std::pair<Request, const char*> cases[] = {
      {find, "find_request.json"}, {init, "set_ip_init.json"}, {finish, "set_ip_finish.json"}};
  for (const auto& [request, golden] : cases) {
    auto out = MarshalMessage(request);
    ASSERT_FALSE(out.err) << golden;
    EXPECT_EQ(out.value, Golden(golden)) << golden;
  }
  // The compact find request is exactly 64 bytes, which leaves no room for whitespace between
  // members.
  EXPECT_EQ(MarshalMessage(find).value.size(), 64u);
}

TEST(MarshalMessage, EmptyTextsAreWrittenAndBadBytesReplaced) {
  auto out = MarshalMessage(udpipchange::SetIpInit{.Camera = "", .HostPort = 0, .HostIp = "a\xff\u2028", .UniqueID = ""});
  ASSERT_FALSE(out.err);
  EXPECT_EQ(out.value,
            R"({"MessageType":"SetIpInit","Camera":"","HostPort":0,"HostIp":"a\ufffd\u2028","UniqueID":""})");
}

}  // namespace
}  // namespace velvo::requests
