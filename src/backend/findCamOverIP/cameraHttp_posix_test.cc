// Device information, manual addition, refresh and the avatar against
// simulated cameras and small servers on loopback.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <thread>

#include "backend/avatarDownload/avatarDownload.h"
#include "backend/findCamOverIP/findCamOverIP.h"
#include "backend/settings/settings.h"
#include "simulator.h"
#include "support/testSupport.h"

namespace velvo::findcamoverip {
namespace {

using namespace std::chrono_literals;

// A server of the test's own for answers no camera gives.
class OddServer {
 public:
  // Each handler reads the public fields when a request arrives, so a test sets status, body,
  // stall or truncate before the first request is made.
  OddServer() {
    server_.Get("/deviceinfo", [this](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      if (truncate) {
        // Announces more than it sends, then closes: the body breaks off.
        res.set_content_provider(body.size() + 1000, "application/json",
                                 [this](size_t, size_t, httplib::DataSink& sink) {
                                   // The single write sends only the body and the false return
                                   // ends the response, so the reader gets a body shorter than
                                   // announced.
                                   sink.write(body.data(), body.size());
                                   return false;
                                 });
        return;
      }
      // The content is set before the sleep, so a waiting client can only give up through its own
      // time limit.
      res.set_content(body, "application/json");
      if (stall) std::this_thread::sleep_for(3s);  // well past the client's 1-second limit
    });
    server_.Get("/deviceinfo/avatar", [this](const httplib::Request& req, httplib::Response& res) {
      // The Accept header is kept so the avatar test can check that image/png was asked for.
      accept = req.get_header_value("Accept");
      res.status = status;
      res.set_content(body, "image/png");
    });
    // Binding picks a free port before the thread starts, so port() is valid as soon as the
    // constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~OddServer() {
    // stop makes listen_after_bind return, so the join that follows does not hang.
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }

  int status = 200;
  std::string body;
  bool stall = false;
  bool truncate = false;
  std::string accept;

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// One simulated camera answering on 127.0.0.1.
class SimulatedCamera {
 public:
  // Ports 0 let the simulator pick free ports, read back through httpPort().
  explicit SimulatedCamera(camsim::Fault fault = {}) {
    camsim::Config config;
    config.cameras.push_back({.ip = "127.0.0.1", .netmask = "255.0.0.0", .serial = "SIM000001",
                              .uniqueId = "UID-SIM-000001", .model = "VZ-100", .type = "Camera", .name = "Gate",
                              .location = "Lab", .firmware = "2.4.1", .password = "admin", .version = "2.0",
                              .fault = fault});
    config.udpPort = 0;
    config.httpPort = 0;
    config.bindUdp = "127.0.0.1";
    config.bindHttp = "127.0.0.1";
    simulator_ = std::make_unique<camsim::Simulator>(config);
    // A start failure throws, so the test stops instead of running against no camera.
    if (Error err = simulator_->Start()) throw std::runtime_error(err.Message());
  }
  int port() const { return simulator_->httpPort(); }

 private:
  std::unique_ptr<camsim::Simulator> simulator_;
};

class CameraHttp : public ::testing::Test {
 protected:
  // The settings file lives in the per-test temporary directory; store_ is declared last, so dir_
  // and http_ already exist when LoadSettings runs.
  CameraHttp() : store_([this]() -> Result<std::filesystem::path> { return {dir_.path() / "s.json", {}}; }, 1h) {
    store_.LoadSettings("FW_NOT_SET");
  }
  // The camera address under which the server on `port` is reached.
  std::string serve(int port) {
    const std::string ip = "127.0.0." + std::to_string(++lastHost_);
    http_.Map(ip, port);
    return ip;
  }
  template <class Server>
  std::string serve(const Server& server) {
    return serve(server.port());
  }
  // An address where nothing listens: the connection is refused at once.
  std::string closedAddress() {
    // Binding to port 0 makes the system pick a free port; getsockname reads it back and the close
    // frees it.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);  // the port is free again: nothing listens there
    return serve(int(ntohs(addr.sin_port)));
  }

  int lastHost_ = 1;
  velvo::testing::LoopbackHttp http_;
  // Initialised after http_ by declaration order, so the getter is taken from a constructed
  // LoopbackHttp; every request the code makes goes through it.
  Services services_ = [this] {
    Services s = velvo::testing::OfflineServices();
    s.http = http_.Getter();
    return s;
  }();
  velvo::testing::CapturedLog log_;
  velvo::testing::TempDir dir_;
  settings::Store store_;
};

// A full device-info answer becomes a record marked Favorite and CustomCamera, in RUNTIME, with no
// InterfaceIP and the given timestamp 1234.
TEST_F(CameraHttp, ReachableCameraBecomesAFavouriteHandAddedRecord) {
  SimulatedCamera camera;
  const std::string ip = serve(camera);
  auto response = SendHttpRequest(ip, services_.http);
  ASSERT_FALSE(response.err);
  auto record = GetCameraModelFromResponse(ip, response.value, 1234);
  ASSERT_FALSE(record.err);
  EXPECT_EQ(record.value.SerialNumber, "SIM000001");
  EXPECT_EQ(record.value.ID, "UID-SIM-000001");
  EXPECT_EQ(record.value.FirmwareVersion, "2.4.1");
  EXPECT_EQ(record.value.Model, "VZ-100");
  EXPECT_EQ(record.value.Name, "Gate");
  EXPECT_EQ(record.value.IP, ip);
  EXPECT_EQ(record.value.Timestamp, 1234);
  EXPECT_TRUE(record.value.Favorite);
  EXPECT_TRUE(record.value.CustomCamera);
  EXPECT_EQ(record.value.ConnectionState, "RUNTIME");
  EXPECT_EQ(record.value.InterfaceIP, "");
}

// The cases run in order against one store, so "already in the list" depends on "reachable" having
// stored cameraIp first.
TEST_F(CameraHttp, AddCameraDecisionTable) {
  SimulatedCamera camera;
  SimulatedCamera silent(camsim::Fault{.kind = camsim::FaultKind::kSilent});
  OddServer array;
  array.body = "[1,2]";
  const std::string closed = closedAddress();
  struct Case {
    std::string name;
    std::string address;
    bool addAnyway;
    const Error* message;
    const char* storedState;  // nullptr: nothing stored for the address
  };
  const std::string cameraIp = serve(camera);
  // Each serve call hands out a fresh address, so the two silent and the two array cases never
  // find each other's records.
  const Case cases[] = {
      {"reachable", cameraIp, false, &errors::UAC03Added, "RUNTIME"},
      {"already in the list", cameraIp, false, &errors::UAC01AlreadyFound, "RUNTIME"},
      {"404", serve(silent), false, &errors::UAC02NotReachable, nullptr},
      {"404, add anyway", serve(silent), true, &errors::UAC03Added, "NOT_FOUND"},
      {"array body", serve(array), false, &errors::UAC04TechnicalError, nullptr},
      {"array body, add anyway", serve(array), true, &errors::UAC03Added, "NOT_FOUND"},
      {"nobody listens", closed, false, &errors::UAC02NotReachable, nullptr},
      {"leading blank", " " + cameraIp, false, &errors::UAC02NotReachable, nullptr},
      {"a port", cameraIp + ":80", false, &errors::UAC02NotReachable, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(AddCameraDecision(c.address, c.addAnyway, store_, services_).Is(*c.message)) << c.name;
    const CameraModel* stored = nullptr;
    const auto cameras = store_.GetCameras();
    // stored points into the local copy cameras, which lives for this iteration; with duplicate
    // addresses the last one wins.
    for (const auto& s : cameras)
      if (s.IP == c.address) stored = &s;
    if (!c.storedState) {
      EXPECT_EQ(stored, nullptr) << c.name;
    } else {
      ASSERT_NE(stored, nullptr) << c.name;
      EXPECT_EQ(stored->ConnectionState, c.storedState) << c.name;
      EXPECT_TRUE(stored->Favorite && stored->CustomCamera) << c.name;
    }
  }
  // Only the duplicate case logs this line.
  EXPECT_TRUE(log_.Contains("Camera already found!"));
}

TEST_F(CameraHttp, KnownDiscoveredCameraOnlyBecomesAFavourite) {
  // InterfaceIP marks this record as found by discovery.
  store_.AddCamera(CameraModel{.SerialNumber = "D1", .IP = "10.9.9.9", .ConnectionState = "RUNTIME",
                               .InterfaceIP = "10.9.9.1"});
  // The address is already known, so no request is made and the record is only made a favourite;
  // CustomCamera stays false.
  EXPECT_TRUE(AddCameraDecision("10.9.9.9", false, store_, services_).Is(errors::UAC01AlreadyFound));
  const CameraModel c = store_.GetCameras().at(0);
  EXPECT_TRUE(c.Favorite);
  EXPECT_FALSE(c.CustomCamera);
}

TEST_F(CameraHttp, UnansweredRequestEndsAtTheTimeLimit) {
  OddServer stalling;
  stalling.stall = true;
  // The stalling server would answer after 3 s, so HTTP-01 here comes from the 1-second limit.
  EXPECT_TRUE(SendHttpRequest(serve(stalling), services_.http).err.Is(errors::HTTP01RequestFailed));
  EXPECT_TRUE(log_.Contains("  -> error when sending http request"));
}

TEST_F(CameraHttp, PlaceholderIsReplacedByTheRealCameraAfterOneRefresh) {
  SimulatedCamera camera;
  // The placeholder has no InterfaceIP, so refresh queries it; D1 has one and is skipped.
  ASSERT_FALSE(AddNonReachableCam(serve(camera), store_, services_));
  store_.AddCamera(CameraModel{.SerialNumber = "D1", .IP = "10.9.9.9", .InterfaceIP = "10.9.9.1"});
  // stopping always answers false, so every hand-added camera is visited.
  RefreshCustomCameras(store_, services_, [] { return false; });
  const auto cameras = store_.GetCameras();
  ASSERT_EQ(cameras.size(), 2u);
  // The refreshed record is expected at index 0, where the placeholder was, and the placeholder
  // itself is gone.
  EXPECT_EQ(cameras[0].SerialNumber, "SIM000001");
  EXPECT_EQ(cameras[0].ConnectionState, "RUNTIME");
  EXPECT_TRUE(cameras[0].Favorite && cameras[0].CustomCamera);
  EXPECT_EQ(cameras[1].SerialNumber, "D1") << "cameras found by discovery are not queried";
}

TEST_F(CameraHttp, AvatarOutcomesBecomeTheEventPayload) {
  SimulatedCamera camera;
  OddServer notFound;
  notFound.status = 404;
  OddServer empty;
  const std::string closed = closedAddress();

  const auto download = [this](const std::string& ip) { return avatardownload::DownloadAvatarImage(ip, services_.http); };
  const std::string cameraIp = serve(camera);
  auto png = download(cameraIp);
  ASSERT_FALSE(png.err) << png.err.Message();
  // The first eight bytes are the standard PNG signature, showing the simulator served an image.
  EXPECT_EQ(png.value.substr(0, 8), "\x89PNG\r\n\x1a\n");
  auto payload = Json::parse(avatardownload::AvatarEventPayload(cameraIp, png));
  EXPECT_EQ(payload["avatar"], avatardownload::Base64(png.value));
  EXPECT_EQ(payload["error"], "");

  auto missing = download(serve(notFound));
  EXPECT_EQ(missing.err.Message(), "error retrieving the image: HTTP 404");
  EXPECT_EQ(notFound.accept, "image/png");
  // An error gives a null avatar and the error detail with its "Error: " prefix and escaped
  // trailing newline.
  EXPECT_EQ(avatardownload::AvatarEventPayload("10.0.0.1", missing),
            R"({"avatar":null,"error":"Error: error retrieving the image: HTTP 404\n","ip":"10.0.0.1"})");

  auto nothing = download(serve(empty));
  ASSERT_FALSE(nothing.err);
  // An empty 200 body is a success, so the avatar is "" rather than null.
  EXPECT_EQ(avatardownload::AvatarEventPayload("10.0.0.2", nothing), R"({"avatar":"","error":"","ip":"10.0.0.2"})");

  auto refused = download(closed);
  // Nothing listens at the closed address, so the failure is a transport one.
  EXPECT_TRUE(refused.err.Message().starts_with("error in the request: ")) << refused.err.Message();
  // None of these pass the IPv4 check, so each fails before any request is sent.
  for (const char* notAnAddress : {" 10.0.0.1", "127.0.0.1:18090/anything?q=", "camera.local"}) {
    auto malformed = download(notAnAddress);
    EXPECT_TRUE(malformed.err.Message().starts_with("error while creating the request: ")) << notAnAddress;
  }
}

// A camera that answered, but with a body that broke off or is larger than
// any device's: not "unreachable", but an answer that cannot be used.
TEST_F(CameraHttp, BrokenOrOversizedBodiesAreTechnicalErrors) {
  // The body breaks off under status 200, so the camera counts as reachable but its answer
  // unusable, giving U-AC-04 rather than U-AC-02.
  OddServer broken;
  broken.body = R"({"Serialnumber":"B1")";
  broken.truncate = true;
  OddServer huge;
  // One string field of kMaxDeviceInfoBytes characters plus the JSON around it, so the body
  // exceeds the limit by the wrapper's length.
  huge.body = R"({"Serialnumber":")" + std::string(kMaxDeviceInfoBytes, 'x') + R"("})";
  for (const std::string& ip : {serve(broken), serve(huge)}) {
    EXPECT_TRUE(AddCameraDecision(ip, false, store_, services_).Is(errors::UAC04TechnicalError)) << ip;
  }
  EXPECT_TRUE(store_.GetCameras().empty());
  EXPECT_TRUE(log_.Contains("Error reading response."));

  OddServer bigPicture;
  // One byte over the limit with status 200 reaches the TooLarge branch and its MiB text.
  bigPicture.body = std::string(avatardownload::kMaxAvatarBytes + 1, 'p');
  auto picture = avatardownload::DownloadAvatarImage(serve(bigPicture), services_.http);
  EXPECT_EQ(picture.err.Message(), "error reading the HTTP image: the image is larger than 8 MiB");
}

TEST_F(CameraHttp, RefreshStopsWhenTheProgramEnds) {
  // Five placeholders without InterfaceIP, so every one of them qualifies for refresh.
  for (int i = 0; i < 5; ++i) ASSERT_FALSE(AddNonReachableCam("10.9.0." + std::to_string(i + 1), store_, services_));
  int asked = 0;
  Services counting = services_;
  counting.http = [&](std::string_view url, const platform::HttpHeaders& h, std::chrono::milliseconds l, size_t m) {
    ++asked;
    return services_.http(url, h, l, m);
  };
  // stopping is checked before each request and turns true after the second, so a third request is
  // never sent.
  RefreshCustomCameras(store_, counting, [&] { return asked == 2; });
  EXPECT_EQ(asked, 2) << "no camera is asked once the end has begun";
}

TEST(Base64, StandardAlphabetWithPadding) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe\xfd", "//79"}};
  for (const auto& [in, want] : cases) EXPECT_EQ(avatardownload::Base64(in), want);
}

}  // namespace
}  // namespace velvo::findcamoverip
