// Browser mode end to end: the program in the manager's namespace, simulated
// cameras beside it, and the page's protocol spoken over HTTP.
#include <httplib.h>

#include <cstdlib>
#include <fstream>
#include <regex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "integration/netnsLab.h"
#include "support/testSupport.h"

namespace velvo {
namespace {

using nlohmann::json;
using testing::NetnsLab;

class BrowserModeLab : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = NetnsLab::SkipReason(); !why.empty()) GTEST_SKIP() << why;
    lab_ = std::make_unique<NetnsLab>();
    mgr_ = lab_->AddNamespace("m");
    cams_ = lab_->AddNamespace("c");
    lab_->AddLink(mgr_, "m1", "10.62.1.1/24", cams_, "c1", "10.62.1.2/24");

    const auto config = dir_.path() / "cameras.json";
    std::ofstream(config) << json{{"cameras",
                                   {{{"serial", "WEB1"}, {"uniqueId", "UID-WEB1"}, {"ip", "10.62.1.10"},
                                     {"netmask", "255.255.255.0"}}}}}
                                 .dump();
    std::string out;
    ASSERT_GT(lab_->Spawn(cams_, {VELVO_CAMSIM_PATH, "--config", config.string(), "--assign-addresses", "c1"},
                          "velvo-camsim ready", &out),
              0)
        << out;

    setenv("XDG_DATA_HOME", (dir_.path() / "data").c_str(), 1);  // inherited by the program
    ASSERT_GT(lab_->Spawn(mgr_, {VELVO_WEB_PATH, "--listen", "127.0.0.1:0"}, "Velvo Vuzo Device Manager listening on",
                          &out),
              0)
        << out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(listening on http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]+))")))
        << out;
    port_ = std::stoi(m[1]);
    token_ = m[2];
    lab_->Enter(mgr_);  // the server listens on the namespace's loopback
  }

  httplib::Client client() {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(10, 0);
    return c;
  }
  httplib::Headers auth() const { return {{"Authorization", "Bearer " + token_}}; }

  json call(const std::string& method, const json& args) {
    auto res = client().Post(("/api/call/" + method).c_str(), auth(), args.dump(), "application/json");
    if (!res || res->status != 200) return json{{"http", res ? res->status : -1}};
    return json::parse(res->body);
  }

  velvo::testing::TempDir dir_;
  std::unique_ptr<NetnsLab> lab_;
  std::string mgr_, cams_, token_;
  int port_ = 0;
};

TEST_F(BrowserModeLab, PageCallsAndEventsWorkOnlyWithTokenAndHost) {
  auto c = client();
  auto page = c.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("/velvo-runtime.js"), std::string::npos);

  // Token and Host are checked.
  EXPECT_EQ(c.Post("/api/call/GetSettings", "[]", "application/json")->status, 401);
  EXPECT_EQ(c.Post("/api/call/GetSettings", {{"Authorization", "Bearer 00"}}, "[]", "application/json")->status, 401);
  httplib::Headers rebound = auth();
  rebound.emplace("Host", "attacker.example:" + std::to_string(port_));
  EXPECT_EQ(c.Post("/api/call/GetSettings", rebound, "[]", "application/json")->status, 403);

  const json settings = call("GetSettings", json::array());
  ASSERT_TRUE(settings.contains("result")) << settings.dump();
  EXPECT_EQ(json::parse(settings["result"].get<std::string>())["Version"], "1.1.0");
  EXPECT_EQ(call("SetLanguage", json::array())["error"], "received 0 arguments to method 'SetLanguage', expected 1");
  EXPECT_EQ(call("SetLanguage", json::array({"de"})), (json{{"result", nullptr}}));

  // The camera found by discovery arrives as an event on the stream.
  std::string stream;
  bool found = false;
  auto events = client();
  events.Get(("/api/events?token=" + token_).c_str(), [&](const char* data, size_t len) {
    stream.append(data, len);
    found = stream.find("event: SendCameraData\ndata: [{\"ID\":\"UID-WEB1\"") != std::string::npos;
    return !found && stream.size() < (1 << 20);
  });
  EXPECT_TRUE(found) << stream.substr(0, 2000);

  const json cameras = call("GetCameraData", json::array());
  ASSERT_EQ(cameras["result"].size(), 1u);
  EXPECT_EQ(cameras["result"][0]["ConnectionState"], "RUNTIME");
  EXPECT_EQ(cameras["result"][0]["InterfaceIP"], "10.62.1.1");
}

}  // namespace
}  // namespace velvo
