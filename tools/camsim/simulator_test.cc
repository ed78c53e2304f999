// The simulator seen from the manager's side: requests and answers over
// loopback, with ports the system picks.
#include "simulator.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <mutex>
#include <regex>
#include <set>

#include "backend/tools/digests.h"

namespace velvo::camsim {
namespace {

using namespace std::chrono_literals;

// One received UDP payload and the IPv4 text of its sender. json() parses without exceptions, so
// bytes that are not JSON give a discarded value that tests check with is_discarded() instead of a
// throw.
struct Datagram {
  std::string bytes;
  std::string source;  // the sender's address
  Json json() const { return Json::parse(bytes, nullptr, false); }
};

// The manager's end of the protocol: a UDP socket on 127.0.0.1.
class Peer {
 public:
  Peer() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{.sin_family = AF_INET};
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  // The socket lives as long as the fixture that owns this Peer, so it receives across every Start
  // and reset within one test.
  ~Peer() { close(fd_); }

  uint16_t port() const { return port_; }

  // Asks for a receive buffer of `bytes`; returns what the system granted.
  int Reserve(int bytes) {
    // SO_RCVBUFFORCE may go above the system maximum but needs privilege. When it fails, SO_RCVBUF
    // is tried instead and the system caps it, so the caller must go by the returned size and not
    // by `bytes`.
    if (setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
      setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    int granted = 0;
    socklen_t length = sizeof granted;
    getsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &granted, &length);
    return granted / 2;  // the system reports twice the usable size
  }

  // ASSERT_EQ here only returns from this void helper. A short or failed sendto still marks the
  // test as failed, but the caller goes on.
  void Send(uint16_t port, const std::string& bytes) const {
    sockaddr_in to{.sin_family = AF_INET, .sin_port = htons(port)};
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(bytes.size()));
  }

  // Waits up to `timeout` for one datagram. A poll timeout or error gives nullopt, and 0ms only
  // looks at what has already arrived. The 65536-byte buffer holds any UDP payload whole, and
  // resize trims it to the received length.
  std::optional<Datagram> Receive(std::chrono::milliseconds timeout = 10s) const {
    pollfd fd{.fd = fd_, .events = POLLIN};
    if (poll(&fd, 1, static_cast<int>(timeout.count())) != 1) return std::nullopt;
    std::string buffer(65536, '\0');
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n = recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 0) return std::nullopt;
    buffer.resize(static_cast<size_t>(n));
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    return Datagram{buffer, text};
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// Every spec uses password "secret" and unique ID "UID-" + serial, which is what Change,
// InitRequest and FinishRequest send by default. A test therefore only edits a field when it wants
// a mismatch.
CameraSpec Cam(const std::string& serial, const std::string& ip = "10.1.0.10", Fault fault = {}) {
  return {.ip = ip,
          .netmask = "255.255.255.0",
          .serial = serial,
          .uniqueId = "UID-" + serial,
          .model = "VZ-100",
          .type = "Camera",
          .name = "Camera " + serial,
          .location = "Lab",
          .firmware = "2.4.1",
          .password = "secret",
          .version = "2.0",
          .fault = fault};
}

class SimulatorTest : public ::testing::Test {
 protected:
  // Forces system-picked ports on loopback and a fixed seed for each run. Any log hook the caller
  // passes is replaced by one that collects into log_, while addressChanged is kept. A failed
  // Start fails the test with the simulator's error message.
  void Start(std::vector<CameraSpec> cameras, Config config = {}, Simulator::Hooks hooks = {}) {
    config.cameras = std::move(cameras);
    config.udpPort = config.httpPort = 0;
    config.bindUdp = config.bindHttp = "127.0.0.1";
    config.seed = 1;
    // The header says log is called from the simulator's threads, so appends go through logMutex_.
    hooks.log = [this](const std::string& line) {
      std::lock_guard lock(logMutex_);
      log_ += line + "\n";
    };
    sim_ = std::make_unique<Simulator>(config, hooks);
    const Error err = sim_->Start();
    ASSERT_FALSE(err) << err.Message();
  }

  // The simulator's log helps to read a failure.
  void TearDown() override {
    // The simulator is destroyed before log_ is read.
    sim_.reset();
    if (HasFailure()) std::fprintf(stderr, "simulator log:\n%s", log_.c_str());
  }

  void Send(const Json& request) const { peer_.Send(sim_->udpPort(), request.dump()); }

  // Waits up to the default 10s. With no answer it records a failure and returns an empty Json, so
  // the test goes on and reports every mismatch that follows.
  Json Next() const {
    const auto datagram = peer_.Receive();
    EXPECT_TRUE(datagram) << "no answer";
    return datagram ? datagram->json() : Json();
  }

  Json Ask(const Json& request) const {
    Send(request);
    return Next();
  }

  // HostIp and HostPort tell the simulator where to send its answers, here back to peer_.
  Json FindRequest() const { return {{"MessageType", "Find"}, {"HostPort", peer_.port()}, {"HostIp", "127.0.0.1"}}; }

  // An empty uniqueId means the camera's own "UID-" + serial. Passing another value makes a
  // request that names a known serial with the wrong ID.
  Json InitRequest(const std::string& serial, const std::string& uniqueId = "") const {
    return {{"MessageType", "SetIpInit"},
            {"Camera", serial},
            {"HostPort", peer_.port()},
            {"HostIp", "127.0.0.1"},
            {"UniqueID", uniqueId.empty() ? "UID-" + serial : uniqueId}};
  }

  // Credentials as a manager forms them from the password and the nonce.
  Json FinishRequest(const std::string& serial, const std::string& nonce, const std::string& password,
                     const std::string& ip = "10.1.0.99", const std::string& netmask = "255.255.0.0") const {
    // Credentials are built as a nested SHA-512 digest: the inner one over "admin" and the
    // password, the outer one over that result and the nonce. A wrong password or a different
    // nonce gives a different value.
    return {{"MessageType", "SetIpFinish"},
            {"Camera", serial},
            {"HostPort", peer_.port()},
            {"HostIp", "127.0.0.1"},
            {"Nonce", nonce},
            {"Credentials", tools::calculateSHA512Digest(tools::calculateSHA512Digest("admin", password).value, nonce).value},
            {"DHCP", false},
            {"Gateway", "10.1.0.1"},
            {"Ip", ip},
            {"Netmask", netmask},
            {"UniqueID", "UID-" + serial},
            {"Version", "2.0"}};
  }

  // Each call sends a fresh SetIpInit, so each call gets a newly issued nonce. It returns "" when
  // the answer has no Nonce.
  std::string Nonce(const std::string& serial) const { return Ask(InitRequest(serial)).value("Nonce", ""); }

  // The outcome of a whole IP change with `password`.
  std::string Change(const std::string& serial, const std::string& password, const std::string& ip = "10.1.0.99",
                     const std::string& netmask = "255.255.0.0") const {
    // Nonce(serial) runs first, because it is an argument, so one Change is a whole Init then
    // Finish exchange. It returns the ack's Message, or "" when there is none.
    return Ask(FinishRequest(serial, Nonce(serial), password, ip, netmask)).value("Message", "");
  }

  // Answers leave in the order requests arrive, so when the next datagram is
  // the answer to a fresh SetIpInit for `serial`, nothing was sent before it.
  void ExpectNothingElseBefore(const std::string& serial) const {
    const Json next = Ask(InitRequest(serial));
    EXPECT_EQ(next.value("MessageType", ""), "SetIpInitAck") << next;
    EXPECT_EQ(next.value("UniqueID", ""), "UID-" + serial) << next;
  }

  // Returns "" when DeviceData has no Serialnumber, so a wrong answer shows up as a mismatch and
  // not as a throw.
  static std::string SerialOf(const Json& findAck) { return findAck["DeviceData"].value("Serialnumber", ""); }

  // peer_ is declared before sim_, so it is built first and destroyed after the simulator.
  Peer peer_;
  std::mutex logMutex_;
  std::string log_;
  std::unique_ptr<Simulator> sim_;
};

TEST_F(SimulatorTest, EveryCameraAnswersAFindOnceFromItsOwnAddress) {
  Start({Cam("A", "10.1.0.10"), Cam("B", "127.0.0.2"), Cam("C", "10.1.0.12")});
  Send(FindRequest());
  // The loop compares each answer to the serial at its position, so answers must arrive in the
  // configured order A, B, C.
  for (const std::string serial : {"A", "B", "C"}) {
    const auto datagram = peer_.Receive();
    ASSERT_TRUE(datagram) << serial;
    EXPECT_LE(datagram->bytes.size(), 1024u);
    const Json answer = datagram->json();
    EXPECT_EQ(answer["MessageType"], "FindAck");
    ASSERT_TRUE(answer["DeviceData"].is_object()) << answer;
    const Json& data = answer["DeviceData"];
    std::vector<std::string> keys;
    for (const auto& [key, value] : data.items()) {
      keys.push_back(key);
      EXPECT_TRUE(value.is_string()) << key;
    }
    // The vector comparison also fixes the order in which the fields appear.
    EXPECT_EQ(keys, (std::vector<std::string>{"UniqueID", "Serialnumber", "Netmask", "Ip", "FWVersion", "Model",
                                               "Type", "Name", "Location"}));
    EXPECT_EQ(data["Serialnumber"], serial);
    EXPECT_EQ(data["UniqueID"], "UID-" + serial);
    // 127.0.0.2 is this host's, so that camera's answer leaves from it;
    // the others' addresses are not, and theirs leave from the default.
    if (serial == "B") {
      EXPECT_EQ(datagram->source, "127.0.0.2");
    }
  }
  // After the three answers, the next datagram must answer this fresh Init. No camera may have
  // answered the Find twice.
  ExpectNothingElseBefore("A");
}

TEST_F(SimulatorTest, ABurstOfFiveThousandAnswersArrivesWhole) {
  constexpr int kCameras = 5000;
  // Each camera's answer is given 2048 bytes of buffer, so the burst needs 5000 * 2048 =
  // 10,240,000 bytes. With less than that, datagrams could be dropped by the system, so the test
  // skips.
  if (peer_.Reserve(64 << 20) < kCameras * 2048) GTEST_SKIP() << "no receive buffer large enough for the burst";
  std::vector<CameraSpec> cameras;
  const auto addresses = PlanAddresses("10.1.0.10", kCameras);
  for (int i = 0; i < kCameras; ++i) cameras.push_back(Cam("S" + std::to_string(i), addresses.value[i]));
  Start(cameras);
  Send(FindRequest());
  std::set<std::string> serials;
  // Waits up to 10s while any serial is still missing. Once all 5000 are in, 0ms drains the rest
  // without waiting. The set folds duplicates together, so the count equals 5000 only if no camera
  // was missed.
  while (auto datagram = peer_.Receive(serials.size() < kCameras ? 10s : 0ms)) {
    serials.insert(SerialOf(datagram->json()));
  }
  EXPECT_EQ(serials.size(), static_cast<size_t>(kCameras));
}

TEST_F(SimulatorTest, FaultyCamerasMisbehaveAsTold) {
  // Each entry names a fault that ParseFault turns into camera F's fault, with a check on F's Find
  // answer. "silent" has no check because F must send nothing.
  const std::pair<const char*, std::function<void(const Datagram&)>> cases[] = {
      {"malformed", [](const Datagram& d) { EXPECT_TRUE(d.json().is_discarded()) << d.bytes; }},
      {"oversized",
       [](const Datagram& d) {
         EXPECT_GT(d.bytes.size(), 1024u);
         EXPECT_EQ(SerialOf(d.json()), "F");
       }},
      {"wrongType", [](const Datagram& d) { EXPECT_EQ(d.json()["MessageType"], "findack"); }},
      {"noAddress",
       [](const Datagram& d) {
         EXPECT_EQ(d.json()["DeviceData"]["Ip"], "");
         EXPECT_EQ(SerialOf(d.json()), "F");
       }},
      {"silent", nullptr},
  };
  for (const auto& [name, check] : cases) {
    SCOPED_TRACE(name);
    // Camera N has no fault and shows that F's behaviour does not spill over to its neighbour.
    Start({Cam("F", "10.1.0.10", *ParseFault(name)), Cam("N", "10.1.0.11")});
    Send(FindRequest());
    if (check) {
      const auto faulty = peer_.Receive();
      ASSERT_TRUE(faulty);
      check(*faulty);
    } else {
      // A silent F must ignore SetIpInit as well. If it answered, Next would read that ack instead
      // of N's FindAck.
      Send(InitRequest("F"));  // silent to this too
    }
    // F's datagram, when there is one, arrives first because F is listed first. N's answer must
    // come straight after it.
    EXPECT_EQ(SerialOf(Next()), "N");
    ExpectNothingElseBefore("N");
    // Destroys this case's simulator so the next Start builds a new one. peer_ is shared by all
    // cases.
    sim_.reset();
  }
}

TEST_F(SimulatorTest, ADelayedCameraDoesNotHoldUpTheOthers) {
  // D is listed first but answers 300ms late, so N's answer must come first. D's answer still
  // arrives within Next's 10s.
  Start({Cam("D", "10.1.0.10", {.kind = FaultKind::kDelay, .delayMs = 300}), Cam("N", "10.1.0.11")});
  Send(FindRequest());
  EXPECT_EQ(SerialOf(Next()), "N");
  EXPECT_EQ(SerialOf(Next()), "D");
}

TEST_F(SimulatorTest, RightCredentialsMoveTheCamera) {
  using Move = std::pair<std::string, std::string>;
  std::promise<Move> moved;
  // The hook runs on the UDP thread, and the promise hands its arguments to the test thread.
  Start({Cam("A", "10.1.0.10"), Cam("V", "10.1.0.11")}, {},
        {.addressChanged = [&](const std::string& from, const std::string& to) { moved.set_value({from, to}); }});

  const Json ack = Ask(InitRequest("A"));
  EXPECT_EQ(ack["MessageType"], "SetIpInitAck");
  EXPECT_EQ(ack["UniqueID"], "UID-A");
  EXPECT_EQ(ack["Version"], "2.0");
  ASSERT_TRUE(ack["Nonce"].is_string());
  const std::string nonce = ack["Nonce"];
  EXPECT_FALSE(nonce.empty());

  const Json finish = FinishRequest("A", nonce, "secret", "10.1.0.99", "255.255.0.0");
  // Exact equality also means the ack carries no fields beyond these two.
  EXPECT_EQ(Ask(finish), (Json{{"MessageType", "SetIpFinishAck"}, {"Message", "IP change successfull"}}));
  auto change = moved.get_future();
  ASSERT_EQ(change.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(change.get(), Move("10.1.0.10", "10.1.0.99"));

  // Find answers come in configured order, A then V. A now reports the address and netmask from
  // the Finish request.
  Send(FindRequest());
  const Json data = Next()["DeviceData"];
  EXPECT_EQ(data["Serialnumber"], "A");
  EXPECT_EQ(data["Ip"], "10.1.0.99");
  EXPECT_EQ(data["Netmask"], "255.255.0.0");
  EXPECT_EQ(Next()["DeviceData"]["Ip"], "10.1.0.11") << "the other camera stays";

  // The same Finish, nonce included, is sent a second time and must not succeed.
  const std::string replayed = Ask(finish).value("Message", "");
  EXPECT_NE(replayed, "IP change successfull") << "a nonce serves once";
}

TEST_F(SimulatorTest, WrongCredentialsAreRefusedAndEnoughOfThemBlock) {
  Config config;
  // Trace with 2 attempts: "wrong" counts 1. The right password with a bad IP is refused for the
  // IP yet resets the count to 0. Two more "wrong" reach 2, after which even "secret" is blocked
  // with 1 to 120 seconds left.
  config.lockoutAttempts = 2;
  config.lockoutSeconds = 120;
  Start({Cam("A"), Cam("B", "10.1.0.11")}, config);

  EXPECT_EQ(Change("A", "wrong"), "Invalid credentials.");
  EXPECT_EQ(Change("A", "secret", "300.1.1.1"), "Invalid IP configuration.") << "and a success resets the count";
  EXPECT_EQ(Change("A", "wrong"), "Invalid credentials.");
  EXPECT_EQ(Change("A", "wrong"), "Invalid credentials.");
  const std::regex blocked(R"(Authentication blocked due to too many failed attempts\. Please retry in (\d+) s\.)");
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::string message = Change("A", "secret");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(message, match, blocked)) << message;
    EXPECT_GT(std::stoi(match[1]), 0);
    EXPECT_LE(std::stoi(match[1]), 120);
  }
  // B was never refused, so the lockout on A leaves B free to change.
  EXPECT_EQ(Change("B", "secret"), "IP change successfull") << "the block is the one camera's";
}

TEST_F(SimulatorTest, NoncesAreFreshAndBoundToTheirCamera) {
  Config config;
  config.lockoutAttempts = 0;
  Start({Cam("A"), Cam("B", "10.1.0.11")}, config);
  // Both nonces for A differ. B's nonce, and one never issued, are refused for A. The earlier
  // nonce `first` still works after `second` was issued, then refuses a second use.
  const std::string first = Nonce("A");
  const std::string second = Nonce("A");
  EXPECT_NE(first, second);
  const std::string forB = Nonce("B");
  EXPECT_EQ(Ask(FinishRequest("A", forB, "secret")).value("Message", ""), "Invalid nonce.");
  EXPECT_EQ(Ask(FinishRequest("A", "never-issued", "secret")).value("Message", ""), "Invalid nonce.");
  EXPECT_EQ(Ask(FinishRequest("A", first, "secret")).value("Message", ""), "IP change successfull")
      << "a manager asking on several interfaces may use an earlier nonce";
  EXPECT_EQ(Ask(FinishRequest("A", first, "secret")).value("Message", ""), "Invalid nonce.");
}

TEST_F(SimulatorTest, TheConfiguredExchangeVersionIsAnnounced) {
  CameraSpec old = Cam("O");
  old.version = "1.0";
  Start({old});
  // The ack carries the spec's version field, "1.0" here in place of Cam's "2.0".
  EXPECT_EQ(Ask(InitRequest("O"))["Version"], "1.0");
}

TEST_F(SimulatorTest, RequestsNamingNoCameraOfOursGetNoAnswer) {
  Start({Cam("A")});
  // Requests name an unknown serial, the right serial with a wrong UniqueID, and a Finish for an
  // unknown serial. None of them may be answered.
  Send(InitRequest("Z"));
  Send(InitRequest("A", "UID-Z"));
  Send(FinishRequest("Z", "n", "secret"));
  ExpectNothingElseBefore("A");
}

TEST_F(SimulatorTest, MalformedRequestsAreIgnored) {
  Start({Cam("A")});
  Json finishWithTextDhcp = FinishRequest("A", "n", "secret");
  finishWithTextDhcp["DHCP"] = "false";
  Json initWithNumber = InitRequest("A");
  initWithNumber["Camera"] = 5;
  const std::string port = std::to_string(peer_.port());
  // Each entry breaks one rule of a request: not JSON, not an object, a missing or mistyped field,
  // a HostPort outside 1 to 65535 or not an integer, a HostIp that is a name, or 10000 levels of
  // nesting.
  const std::string cases[] = {
      "",
      "not json",
      "\xff\xfe{",
      "[1,2]",
      "{}",
      R"({"MessageType":5})",
      R"({"MessageType":"FindAck","DeviceData":{}})",
      R"({"MessageType":"Find","HostIp":"127.0.0.1"})",
      R"({"MessageType":"Find","HostPort":")" + port + R"(","HostIp":"127.0.0.1"})",
      R"({"MessageType":"Find","HostPort":0,"HostIp":"127.0.0.1"})",
      R"({"MessageType":"Find","HostPort":70000,"HostIp":"127.0.0.1"})",
      R"({"MessageType":"Find","HostPort":-1,"HostIp":"127.0.0.1"})",
      R"({"MessageType":"Find","HostPort":)" + port + R"(,"HostIp":"localhost"})",
      R"({"MessageType":"Find","HostPort":)" + port + R"(.5,"HostIp":"127.0.0.1"})",
      initWithNumber.dump(),
      finishWithTextDhcp.dump(),
      std::string(10000, '[') + std::string(10000, ']'),
  };
  // All cases are sent before anything is checked. The first datagram back must be A's answer to
  // the probe Init.
  for (const auto& bytes : cases) peer_.Send(sim_->udpPort(), bytes);
  ExpectNothingElseBefore("A");
}

TEST_F(SimulatorTest, StopDropsPendingDelayedAnswers) {
  // A delay of 600000 ms is ten minutes, far beyond the test, so any answer would still be pending
  // at Stop.
  Start({Cam("D", "10.1.0.10", {.kind = FaultKind::kDelay, .delayMs = 600000})});
  Send(FindRequest());
  Send(InitRequest("D"));
  // The second Stop checks that calling it twice is harmless. Receive(0ms) then checks that no
  // delayed answer got out.
  sim_->Stop();  // must not wait for them
  sim_->Stop();
  EXPECT_FALSE(peer_.Receive(0ms));
}

class SimulatorHttpTest : public SimulatorTest {
 protected:
  httplib::Result Get(const std::string& path) const {
    httplib::Client client("127.0.0.1", sim_->httpPort());
    client.set_connection_timeout(5s);
    client.set_read_timeout(5s);
    return client.Get(path.c_str(), {{"Accept", "image/png"}});
  }
};

TEST_F(SimulatorHttpTest, TheCameraAtTheReachedAddressDescribesItself) {
  CameraSpec camera = Cam("H", "127.0.0.1");
  camera.name = "Gate <1>";
  Start({Cam("X", "10.1.0.10"), camera});

  const auto info = Get("/deviceinfo");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->status, 200);
  const Json body = Json::parse(info->body);
  // "Version" holds the firmware string, 2.4.1, not the exchange version "2.0".
  const std::pair<const char*, const char*> want[] = {
      {"UniqueID", "UID-H"},    {"Serialnumber", "H"},       {"Version", "2.4.1"},     {"Netmask", "255.255.255.0"},
      {"DeviceModel", "VZ-100"}, {"DeviceType", "Camera"}, {"DeviceName", "Gate <1>"}, {"Location", "Lab"},
  };
  for (const auto& [key, value] : want) EXPECT_EQ(body.value(key, "<missing>"), value) << key;

  const auto avatar = Get("/deviceinfo/avatar");
  ASSERT_TRUE(avatar);
  EXPECT_EQ(avatar->status, 200);
  EXPECT_EQ(avatar->get_header_value("Content-Type"), "image/png");
  // The first eight bytes must be the standard PNG signature.
  EXPECT_EQ(avatar->body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));

  const auto page = Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  // The page must HTML-escape the name, so "<" and ">" appear as entities.
  EXPECT_NE(page->body.find("Gate &lt;1&gt;"), std::string::npos) << page->body;

  EXPECT_EQ(Get("/other")->status, 404);
}

TEST_F(SimulatorHttpTest, FaultsAndUnknownAddressesReachTheWebServer) {
  const std::pair<CameraSpec, std::function<void(const httplib::Result&)>> cases[] = {
      {Cam("F", "10.1.0.10"), [](const httplib::Result& r) { EXPECT_EQ(r->status, 404); }},
      {Cam("F", "127.0.0.1", {.kind = FaultKind::kSilent}),
       [](const httplib::Result& r) { EXPECT_EQ(r->status, 404); }},
      {Cam("F", "127.0.0.1", {.kind = FaultKind::kMalformed}),
       [](const httplib::Result& r) {
         EXPECT_EQ(r->status, 200);
         EXPECT_TRUE(Json::parse(r->body, nullptr, false).is_discarded()) << r->body;
       }},
      {Cam("F", "127.0.0.1", {.kind = FaultKind::kDelay, .delayMs = 50}),
       [](const httplib::Result& r) {
         EXPECT_EQ(r->status, 200);
         EXPECT_EQ(Json::parse(r->body)["Serialnumber"], "F");
       }},
  };
  for (const auto& [camera, check] : cases) {
    SCOPED_TRACE(camera.ip + " " + FaultName(camera.fault));
    Start({camera});
    const auto result = Get("/deviceinfo");
    ASSERT_TRUE(result);
    check(result);
    sim_.reset();
  }
}

TEST_F(SimulatorHttpTest, AnIpChangeShowsInTheDeviceInfo) {
  Start({Cam("H", "127.0.0.1")});
  EXPECT_EQ(Change("H", "secret", "127.0.0.1", "255.0.0.0"), "IP change successfull");
  const auto info = Get("/deviceinfo");
  ASSERT_TRUE(info);
  const Json body = Json::parse(info->body);
  EXPECT_EQ(body["Netmask"], "255.0.0.0");
  EXPECT_EQ(body["Gateway"], "10.1.0.1");

  EXPECT_EQ(Change("H", "secret", "10.1.0.50"), "IP change successfull");
  EXPECT_EQ(Get("/deviceinfo")->status, 404) << "the camera has left 127.0.0.1";
}

}  // namespace
}  // namespace velvo::camsim
