// Browser mode end to end: the program in the manager's namespace, simulated
// cameras beside it, and the page's protocol spoken over HTTP.
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <regex>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "backend/settings/settings.h"
#include "integration/netnsLab.h"
#include "platform/udpSocket.h"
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
  }

  std::filesystem::path settingsFile() const { return dir_.path() / "data/VelvoVavi/DeviceManagerSettings.json"; }
  std::filesystem::path logFile() const { return dir_.path() / "data/VelvoVavi/VelvoVaviDeviceManager.log"; }

  // Starts the program in the manager's namespace; afterwards this thread
  // lives there too (its loopback is where the program listens).
  void startProgram(bool keepReading = true) {
    std::string out;
    program_ = lab_->Spawn(mgr_, {VELVO_WEB_PATH, "--listen", "127.0.0.1:0"}, "Velvo Vuzo Device Manager listening on",
                           &out, keepReading);
    ASSERT_GT(program_, 0) << out;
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

  // Collects the event stream on a thread of its own until `until` is in it.
  std::string eventsUntil(const std::string& until, const std::function<void()>& meanwhile) {
    std::string stream;
    std::mutex mutex;
    std::atomic<bool> found{false};
    std::thread reader([&] {
      auto events = client();
      events.Get(("/api/events?token=" + token_).c_str(), [&](const char* data, size_t len) {
        std::lock_guard lock(mutex);
        stream.append(data, len);
        found = stream.find(until) != std::string::npos;
        return !found && stream.size() < (64 << 20);
      });
    });
    velvo::testing::Eventually([&] {
      std::lock_guard lock(mutex);
      return stream.find("event:") != std::string::npos || !stream.empty();
    }, std::chrono::seconds(5));
    meanwhile();
    reader.join();
    return stream;
  }

  // Opens the event stream on a connection of its own and reads the answer's
  // head: the socket (to hold or close) and the status.
  std::pair<int, int> openEventStream() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    timeval limit{.tv_sec = 10, .tv_usec = 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in to{.sin_family = AF_INET, .sin_port = htons(uint16_t(port_)), .sin_addr = {htonl(INADDR_LOOPBACK)}};
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return {fd, -1};
    const std::string request = "GET /api/events?token=" + token_ + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                std::to_string(port_) + "\r\n\r\n";
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) return {fd, -1};
    std::string head;
    char buffer[512];
    while (head.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return {fd, -1};
      head.append(buffer, size_t(n));
    }
    std::smatch status;
    if (!std::regex_search(head, status, std::regex(R"(^HTTP/1\.1 (\d+))"))) return {fd, -1};
    return {fd, std::stoi(status[1])};
  }

  velvo::testing::TempDir dir_;
  std::unique_ptr<NetnsLab> lab_;
  std::string mgr_, cams_, token_;
  int port_ = 0;
  pid_t program_ = -1;
};

TEST_F(BrowserModeLab, PageCallsAndEventsWorkOnlyWithTokenAndHost) {
  startProgram();
  auto c = client();
  auto page = c.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("/velvo-runtime.js"), std::string::npos);

  // What a browser accepts compressed comes as it is: compressing the page's
  // script and long camera lists for this machine cost seconds.
  httplib::Headers compressed = auth();
  compressed.emplace("Accept-Encoding", "gzip, deflate, br");
  for (const char* path : {"/", "/velvo-runtime.js"}) {
    const auto asset = c.Get(path, compressed);
    ASSERT_TRUE(asset) << path;
    EXPECT_EQ(asset->status, 200) << path;
    EXPECT_FALSE(asset->has_header("Content-Encoding")) << path << ": " << asset->get_header_value("Content-Encoding");
  }
  const auto answer = c.Post("/api/call/GetSettings", compressed, "[]", "application/json");
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->has_header("Content-Encoding")) << answer->get_header_value("Content-Encoding");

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

// A find answer naming a loopback service as the camera's address must not
// make the program request that service, neither by itself nor when the page
// asks for the "camera's" picture.
TEST_F(BrowserModeLab, FindAnswerCannotPointTheProgramAtOtherServices) {
  startProgram();
  std::atomic<int> requests{0};
  httplib::Server victim;  // in the manager's namespace, on its loopback
  victim.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
    ++requests;
    res.set_content("secret", "text/plain");
  });
  ASSERT_TRUE(victim.bind_to_port("127.0.0.1", 18090));
  std::thread serving([&] { victim.listen_after_bind(); });

  const std::string hostileIp = "127.0.0.1:18090/anything?q=";
  const json answer = {{"MessageType", "FindAck"},
                       {"DeviceData", {{"Serialnumber", "EVIL1"}, {"UniqueID", "UID-EVIL1"}, {"Ip", hostileIp},
                                       {"Netmask", "255.255.255.0"}}}};
  const auto settings = json::parse(call("GetSettings", json::array())["result"].get<std::string>());
  const int64_t endpointPort = settings["Interfaces"]["10.62.1.1"]["Port"];
  lab_->Enter(cams_);
  const auto sent = platform::SendDatagram("10.62.1.2", "10.62.1.1", uint16_t(endpointPort), answer.dump());
  EXPECT_EQ(sent.failure, platform::SendFailure::None) << sent.cause.Message();
  lab_->Enter(mgr_);
  EXPECT_TRUE(velvo::testing::Eventually([&] {
    return velvo::testing::ReadFile(logFile()).find("FindAck with an invalid Ip dropped") != std::string::npos;
  })) << "the answer arrived and was dropped";

  const std::string stream = eventsUntil("event: SendAvatarImage" + hostileIp, [&] {
    EXPECT_EQ(call("DownloadAvatar", json::array({hostileIp})), (json{{"result", nullptr}}));
  });
  EXPECT_NE(stream.find("error while creating the request: not an IPv4 address"), std::string::npos) << stream;
  const json listed = call("GetCameraData", json::array());
  for (const auto& camera : listed["result"]) EXPECT_NE(camera["IP"], hostileIp);
  EXPECT_EQ(requests, 0);
  victim.stop();
  serving.join();
}

// A "picture" of 30 MB is refused at the cap, not held and forwarded.
TEST_F(BrowserModeLab, OversizedPictureIsRefusedAtTheCap) {
  startProgram();
  lab_->Enter(cams_);
  httplib::Server hostile;
  const std::string big(30 << 20, 'p');
  hostile.Get("/deviceinfo/avatar", [&](const httplib::Request&, httplib::Response& res) { res.set_content(big, "image/png"); });
  ASSERT_TRUE(hostile.bind_to_port("10.62.1.2", 80));
  std::thread serving([&] { hostile.listen_after_bind(); });
  lab_->Enter(mgr_);

  const std::string stream = eventsUntil("event: SendAvatarImage10.62.1.2", [&] {
    call("DownloadAvatar", json::array({"10.62.1.2"}));
  });
  EXPECT_NE(stream.find("the image is larger than 8 MiB"), std::string::npos) << stream.substr(0, 2000);
  EXPECT_LT(stream.size(), size_t(1) << 20) << "no picture was forwarded";
  hostile.stop();
  serving.join();
}

// The end of the program does not wait for a pass over hand-added cameras
// that do not answer (each would take the whole 1-second limit).
TEST_F(BrowserModeLab, TerminationDoesNotWaitForUnreachableCameras) {
  json cameras = json::array();
  for (int i = 0; i < 20; ++i) {
    const std::string ip = "10.62.1." + std::to_string(200 + i);  // on the link, but nobody there
    cameras.push_back({{"ID", "UID-" + ip}, {"SerialNumber", "SN-" + ip}, {"IP", ip}, {"Favorite", true},
                       {"CustomCamera", true}, {"ConnectionState", "NOT_FOUND"}, {"InterfaceIP", ""}});
  }
  std::filesystem::create_directories(settingsFile().parent_path());
  std::ofstream(settingsFile()) << json{{"Cameras", cameras}}.dump();
  startProgram();
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // well into the refresh pass
  double seconds = 0;
  const int status = lab_->Terminate(program_, &seconds);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_LT(seconds, 3.0) << "a pass over 20 unreachable cameras takes 20 s";
  std::printf("termination took %.2f s\n", seconds);
  settings::Settings saved;
  ASSERT_FALSE(settings::readSettingsText(velvo::testing::ReadFile(settingsFile()), saved));
  EXPECT_EQ(saved.Cameras.size(), 21u) << "the 20, and the camera discovery found";
}

// Whoever started the program went away and closed its output: the program
// goes on, and still ends cleanly.
TEST_F(BrowserModeLab, ClosedOutputDoesNotEndTheProgram) {
  startProgram(/*keepReading=*/false);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // several log lines into the closed pipe
  EXPECT_EQ(call("SetLanguage", json::array({"en"})), (json{{"result", nullptr}}));
  const int status = lab_->Terminate(program_);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Bodies beyond the cap and arguments nested beyond the limit are refused
// before anything is built from them; the program stays up and answers.
TEST_F(BrowserModeLab, OversizedAndDeeplyNestedBodiesAreRefusedAndTheProgramStaysUp) {
  startProgram();
  auto c = client();
  const std::string deep = std::string(60000, '[') + std::string(60000, ']');
  const std::pair<std::string, std::string> deepBodies[] = {
      {"/api/call/SendError", "[" + deep + "]"},
      {"/api/call/SetLanguage", deep},
      {"/api/emit/windowChanged", "[" + deep + "]"},
  };
  for (const auto& [path, body] : deepBodies) {
    auto res = c.Post(path.c_str(), auth(), body, "application/json");
    ASSERT_TRUE(res) << path << ": " << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 400) << path;
  }
  const std::string oversized((8 << 20) + 1, ' ');
  for (const char* path : {"/api/call/GetSettings", "/api/emit/windowChanged"}) {
    auto res = c.Post(path, auth(), oversized, "application/json");
    ASSERT_TRUE(res) << path << ": " << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 413) << path;
  }
  EXPECT_EQ(call("SetLanguage", json::array({"de"})), (json{{"result", nullptr}}));
  EXPECT_EQ(kill(program_, 0), 0) << "the program is still running";
}

// Event streams hold a connection thread each: beyond their cap they are
// refused, so a call is answered with every stream taken, and a stream the
// page closed gives its place to the next.
TEST_F(BrowserModeLab, EventStreamsBeyondTheCapAreRefusedAndCallsStillAnswered) {
  startProgram();
  constexpr int kCap = 16;
  std::vector<int> streams;
  for (int i = 0; i < kCap; ++i) {
    const auto [fd, status] = openEventStream();
    streams.push_back(fd);
    ASSERT_EQ(status, 200) << "stream " << i + 1;
  }
  EXPECT_EQ(call("SetLanguage", json::array({"en"})), (json{{"result", nullptr}}));
  const auto [refused, refusedStatus] = openEventStream();
  EXPECT_EQ(refusedStatus, 503);
  close(refused);

  close(streams.back());
  streams.pop_back();
  int reopened = -1;
  // The program notices the closed stream at its next write (events come
  // every few seconds).
  EXPECT_TRUE(velvo::testing::Eventually(
      [&] {
        const auto [fd, status] = openEventStream();
        if (status == 200) {
          reopened = fd;
          return true;
        }
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return false;
      },
      std::chrono::seconds(40)));
  if (reopened >= 0) streams.push_back(reopened);
  EXPECT_EQ(call("SetLanguage", json::array({"de"})), (json{{"result", nullptr}}));
  for (int fd : streams) close(fd);
}

// A camera that has lost its address answers with an empty Ip: it is listed
// in the wrong subnet, nothing of its address is asked over HTTP, and the IP
// change by serial number and unique ID gives it an address.
TEST_F(BrowserModeLab, CameraWithoutAnAddressIsListedAndCanBeGivenOne) {
  const std::string lostNs = lab_->AddNamespace("l");
  lab_->AddLink(mgr_, "m2", "10.62.2.1/24", lostNs, "l2", "10.62.2.2/24");
  const auto config = dir_.path() / "lost.json";
  std::ofstream(config) << json{{"cameras",
                                 {{{"serial", "LOST1"}, {"uniqueId", "UID-LOST1"}, {"ip", "10.62.2.10"},
                                   {"netmask", "255.255.255.0"}, {"password", "secret"}, {"fault", "noAddress"}}}}}
                               .dump();
  std::string out;
  ASSERT_GT(lab_->Spawn(lostNs, {VELVO_CAMSIM_PATH, "--config", config.string(), "--assign-addresses", "l2"},
                        "velvo-camsim ready", &out),
            0)
      << out;
  startProgram();

  const auto lost = [&]() -> std::optional<json> {
    const json listed = call("GetCameraData", json::array());
    for (const auto& camera : listed["result"]) {
      if (camera["SerialNumber"] == "LOST1") return camera;
    }
    return std::nullopt;
  };
  ASSERT_TRUE(velvo::testing::Eventually([&] { return lost().has_value(); })) << "the camera was not listed";
  const json record = *lost();
  std::printf("listed: %s\n", record.dump().c_str());
  EXPECT_EQ(record["ID"], "UID-LOST1");
  EXPECT_EQ(record["IP"], "");
  EXPECT_EQ(record["ConnectionState"], "WRONG_SUBNET");
  EXPECT_EQ(record["InterfaceIP"], "10.62.2.1");
  EXPECT_EQ(record["Netmask"], "255.255.255.0");

  const std::string stream = eventsUntil("U-IP-03: IP change done", [&] {
    EXPECT_EQ(call("DownloadAvatar", json::array({""})), (json{{"result", nullptr}}));
    EXPECT_EQ(call("OpenBrowser", json::array({""})), (json{{"result", nullptr}}));
    EXPECT_EQ(call("ChangeIPAddress",
                   json::array({"LOST1", "UID-LOST1", "10.62.2.20", "255.255.255.0", "", "secret", false})),
              (json{{"result", nullptr}}));
  });
  EXPECT_NE(stream.find("event: SendAvatarImage\ndata: "), std::string::npos) << stream.substr(0, 2000);
  EXPECT_NE(stream.find("error while creating the request: not an IPv4 address"), std::string::npos);
  EXPECT_NE(stream.find("IP-01: No valid ip address"), std::string::npos);
  EXPECT_NE(stream.find("U-IP-03: IP change done"), std::string::npos);

  EXPECT_TRUE(velvo::testing::Eventually([&] {
    const auto camera = lost();
    return camera && (*camera)["IP"] == "10.62.2.20" && (*camera)["ConnectionState"] == "RUNTIME";
  })) << lost().value_or(json()).dump();
  const auto settings = json::parse(call("GetSettings", json::array())["result"].get<std::string>());
  int records = 0;
  for (const auto& camera : settings["Cameras"]) records += camera["SerialNumber"] == "LOST1";
  EXPECT_EQ(records, 1) << "the camera keeps its one record";
}

}  // namespace
}  // namespace velvo
