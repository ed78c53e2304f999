/*
 * Drives RangeScanner against a fake HTTP getter and a store in a temporary folder. It checks that
 * every address is asked within the pool size, with the manual addition's time limit and body cap,
 * and that answering cameras are merged and flushed. It also checks that one scan runs at a time,
 * that cancelling stops early, and that an empty scan ends with a zeroed report.
 */
#include "backend/scanRanges/rangeScan.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

#include "backend/findCamOverIP/findCamOverIP.h"
#include "backend/scanRanges/scanRanges.h"
#include "backend/settings/settings.h"
#include "platform/ipv4.h"
#include "support/testSupport.h"

namespace velvo::scanranges {
namespace {

using namespace std::chrono_literals;
using platform::HttpResult;

uint32_t ip(const char* text) {
  uint32_t a = 0;
  EXPECT_TRUE(platform::ParseIpv4(text, a)) << text;
  return a;
}

std::vector<uint32_t> span(const char* first, uint32_t count) {
  std::vector<uint32_t> out;
  for (uint32_t k = 0; k < count; ++k) out.push_back(ip(first) + k);
  return out;
}

// The cameras' side of the scan: answers for the mapped addresses, a refused
// connection for every other, each after `delay`; it counts how many requests
// are under way at once.
class FakeNetwork {
 public:
  explicit FakeNetwork(std::chrono::milliseconds delay) : delay_(delay) {}

  void Answer(const std::string& address, std::string body) { answers_["http://" + address + "/deviceinfo"] = std::move(body); }

  platform::HttpGetter Getter() {
    // Each call records its URL, time limit and body cap and tracks the largest number of calls in
    // flight. After sleeping it answers 200 with the mapped body, or fails as a transport error.
    return [this](std::string_view url, const platform::HttpHeaders&, std::chrono::milliseconds limit, size_t maxBody) {
      {
        std::lock_guard lock(mutex_);
        peak_ = std::max(peak_, ++inFlight_);
        urls_.emplace_back(url);
        limits_.push_back(limit);
        caps_.push_back(maxBody);
      }
      std::this_thread::sleep_for(delay_);
      HttpResult r{.failure = HttpResult::Failure::Transport, .error = Error("connection refused")};
      // answers_ is read without the lock, which holds only because Answer is called before the
      // scan starts.
      if (auto it = answers_.find(std::string(url)); it != answers_.end()) r = HttpResult{.status = 200, .body = it->second};
      std::lock_guard lock(mutex_);
      --inFlight_;
      return r;
    };
  }

  size_t peak() {
    std::lock_guard lock(mutex_);
    return peak_;
  }
  std::vector<std::string> urls() {
    std::lock_guard lock(mutex_);
    return urls_;
  }
  std::vector<std::chrono::milliseconds> limits() {
    std::lock_guard lock(mutex_);
    return limits_;
  }
  std::vector<size_t> caps() {
    std::lock_guard lock(mutex_);
    return caps_;
  }

 private:
  const std::chrono::milliseconds delay_;
  std::map<std::string, std::string> answers_;  // set before the scan starts
  std::mutex mutex_;
  size_t inFlight_ = 0, peak_ = 0;
  std::vector<std::string> urls_;
  std::vector<std::chrono::milliseconds> limits_;
  std::vector<size_t> caps_;
};

std::string deviceInfo(const std::string& serial, const std::string& name) {
  return R"({"Serialnumber":")" + serial + R"(","UniqueID":"U-)" + serial + R"(","DeviceName":")" + name +
         R"(","DeviceModel":"TESK 5","Netmask":"255.255.255.0"})";
}

class RangeScanTest : public ::testing::Test {
 protected:
  // The store's settings path points into the test's temporary folder, so the flush can be checked
  // by reading s.json.
  RangeScanTest() : store_([this]() -> Result<std::filesystem::path> { return {dir_.path() / "s.json", {}}; }, 1h) {
    store_.LoadSettings("FW_NOT_SET");
  }

  Services services(FakeNetwork& network) {
    Services s = velvo::testing::OfflineServices(5000);
    s.http = network.Getter();
    return s;
  }
  std::vector<ScanProgress> reports() {
    std::lock_guard lock(mutex_);
    return reports_;
  }
  RangeScanner::Report recorder() {
    return [this](const ScanProgress& p) {
      std::lock_guard lock(mutex_);
      reports_.push_back(p);
    };
  }

  velvo::testing::TempDir dir_;
  settings::Store store_;
  std::mutex mutex_;
  std::vector<ScanProgress> reports_;
};

TEST_F(RangeScanTest, AsksEveryAddressWithinThePoolAndMergesWhatAnswers) {
  FakeNetwork network(2ms);
  network.Answer("10.20.0.7", deviceInfo("S1", "moved"));
  network.Answer("10.20.0.90", deviceInfo("S2", "new"));
  network.Answer("10.20.0.91", "<html>router</html>");  // answers, but is no camera
  // S1 is known from a find answer on an interface, not a favourite.
  store_.AddCamera(CameraModel{.ID = "U-S1", .SerialNumber = "S1", .IP = "192.168.1.5", .ConnectionState = "RUNTIME",
                               .InterfaceIP = "192.168.1.1"});

  RangeScanner scanner(store_, services(network), recorder(), {.workers = 8, .reportEvery = 5ms});
  ASSERT_TRUE(scanner.Start(span("10.20.0.1", 254)));
  scanner.Wait();

  EXPECT_EQ(network.urls().size(), 254u);
  // The peak shows the pool caps concurrency at 8 while still running requests side by side.
  EXPECT_LE(network.peak(), 8u);
  EXPECT_GT(network.peak(), 1u);
  for (auto limit : network.limits()) EXPECT_EQ(limit, 1000ms);
  for (auto cap : network.caps()) EXPECT_EQ(cap, findcamoverip::kMaxDeviceInfoBytes);

  const auto cameras = store_.GetCameras();
  ASSERT_EQ(cameras.size(), 2u) << "no placeholders for silent addresses, S1 merged";
  EXPECT_EQ(cameras[0].SerialNumber, "S1");
  EXPECT_EQ(cameras[0].IP, "10.20.0.7");
  EXPECT_EQ(cameras[0].Name, "moved");
  EXPECT_EQ(cameras[1].SerialNumber, "S2");
  EXPECT_TRUE(cameras[1].CustomCamera);
  EXPECT_TRUE(cameras[1].Favorite);
  // A camera found by the range scan has no interface address.
  EXPECT_EQ(cameras[1].InterfaceIP, "");

  const auto r = reports();
  ASSERT_GE(r.size(), 2u);
  // The first report is sent before any worker starts.
  EXPECT_EQ(r.front(), (ScanProgress{.asked = 0, .total = 254, .running = true}));
  // The final report has running false and secondsLeft 0, because the estimate is only computed
  // while running.
  EXPECT_EQ(r.back(), (ScanProgress{.asked = 254, .total = 254, .found = 2}));
  // asked never goes backwards from one report to the next.
  for (size_t k = 1; k < r.size(); ++k) EXPECT_GE(r[k].asked, r[k - 1].asked);
  // The found cameras are on disk when the end is reported.
  EXPECT_NE(velvo::testing::ReadFile(dir_.path() / "s.json").find("10.20.0.90"), std::string::npos);
}

TEST_F(RangeScanTest, OneScanAtATimeAndCancelStopsTakingAddresses) {
  FakeNetwork network(20ms);
  RangeScanner scanner(store_, services(network), recorder(), {.workers = 4, .reportEvery = 5ms});
  ASSERT_TRUE(scanner.Start(span("10.20.0.1", 4000)));
  // Refused while the first scan runs, so no 10.30 address may ever be asked.
  EXPECT_FALSE(scanner.Start(span("10.30.0.1", 10)));
  // Waiting for two reports makes sure the scan is under way before it is cancelled.
  ASSERT_TRUE(velvo::testing::Eventually([&] { return reports().size() >= 2; }));
  scanner.Cancel();
  scanner.Wait();
  EXPECT_FALSE(scanner.Running());
  const auto asked = network.urls().size();
  EXPECT_LT(asked, 4000u);
  for (const auto& url : network.urls()) EXPECT_EQ(url.rfind("http://10.20.0.", 0), 0u) << url;
  const ScanProgress last = reports().back();
  EXPECT_TRUE(last.cancelled);
  EXPECT_FALSE(last.running);
  // asked matches the number of requests made, so every request that started was counted before
  // the end.
  EXPECT_EQ(last.asked, int64_t(asked));

  // A new scan may start once the last has ended.
  ASSERT_TRUE(scanner.Start(span("10.30.0.1", 3)));
  scanner.Wait();
  // Start resets cancel_, so the new scan runs to its end and is not marked cancelled.
  EXPECT_EQ(reports().back(), (ScanProgress{.asked = 3, .total = 3}));
}

TEST_F(RangeScanTest, EmptyScanEndsAtOnce) {
  FakeNetwork network(0ms);
  RangeScanner scanner(store_, services(network), recorder());
  ASSERT_TRUE(scanner.Start({}));
  scanner.Wait();
  // With nothing to ask, the last report is all zeros: total 0, running false and not cancelled.
  EXPECT_EQ(reports().back(), (ScanProgress{}));
  EXPECT_TRUE(network.urls().empty());
}

}  // namespace
}  // namespace velvo::scanranges
