/*
 * Runs one range scan at a time on a background thread, which spreads the addresses over a pool of
 * workers that share an atomic index. Each worker asks one address over HTTP, parses the answer
 * into a camera and adds it to the store, counting asked and found addresses. Meanwhile the scan
 * thread reports progress on each reportEvery timeout. It then joins the pool, flushes the store
 * if anything was found, sends the final report and clears running_ under mutex_ to release Wait.
 */
#include "backend/scanRanges/rangeScan.h"

#include <algorithm>

#include "backend/findCamOverIP/findCamOverIP.h"
#include "backend/scanRanges/scanRanges.h"
#include "backend/settings/settings.h"
#include "base/logging.h"

namespace velvo::scanranges {

RangeScanner::RangeScanner(settings::Store& store, Services services, Report report, ScanOptions options)
    : store_(store), services_(std::move(services)), report_(std::move(report)), options_(options) {}

// Cancel stops the workers taking addresses and Wait blocks until run has cleared running_. The
// join then reaps the scan thread, which has only its return left to do.
RangeScanner::~RangeScanner() {
  Cancel();
  Wait();
  std::lock_guard lock(mutex_);
  if (thread_.joinable()) thread_.join();
}

bool RangeScanner::Start(std::vector<uint32_t> addresses) {
  std::lock_guard lock(mutex_);
  if (running_) return false;
  // A finished scan leaves its thread joinable, and assigning to a joinable std::thread terminates
  // the program, so it is joined before thread_ is reused.
  if (thread_.joinable()) thread_.join();  // the last scan's thread, ended already
  running_ = true;
  cancel_ = false;
  thread_ = std::thread([this, addresses = std::move(addresses)]() mutable { run(std::move(addresses)); });
  return true;
}

void RangeScanner::Cancel() { cancel_ = true; }

bool RangeScanner::Running() {
  std::lock_guard lock(mutex_);
  return running_;
}

void RangeScanner::Wait() {
  std::unique_lock lock(mutex_);
  ended_.wait(lock, [this] { return !running_; });
}

void RangeScanner::run(std::vector<uint32_t> addresses) {
  const auto start = std::chrono::steady_clock::now();
  const int64_t total = static_cast<int64_t>(addresses.size());
  logging::Info("Scan of address ranges starts", "addresses", total);
  std::atomic<size_t> next{0};
  std::atomic<int64_t> asked{0}, found{0};
  std::atomic<size_t> working{0};
  std::mutex doneMutex;
  std::condition_variable done;

  const auto progress = [&](bool running) {
    ScanProgress p{.asked = asked, .total = total, .found = found, .running = running, .cancelled = cancel_};
    if (running && p.asked > 0) {
      const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // Average time per asked address times the addresses left, rounded up. For example, 10 s for
      // 100 of 400 gives 0.1 × 300 = 30, while 30.2 would give 31.
      p.secondsLeft = static_cast<int64_t>(elapsed / double(p.asked) * double(total - p.asked) + 0.999);
    }
    return p;
  };

  const auto work = [&] {
    for (;;) {
      if (cancel_) break;
      // The shared counter hands each index to exactly one worker; an index past the end makes the
      // worker quit.
      const size_t i = next++;
      if (i >= addresses.size()) break;
      const std::string ip = FormatIpv4(addresses[i]);
      auto response = findcamoverip::SendHttpRequest(ip, services_.http);
      if (!response.err) {
        auto camera = findcamoverip::GetCameraModelFromResponse(ip, response.value, services_.nowMillis());
        if (!camera.err) {
          store_.AddCamera(camera.value);
          ++found;
        }
      }
      // Counted once the request ends, whether or not it answered, so asked reaches total unless
      // the scan is cancelled.
      ++asked;
    }
    std::lock_guard lock(doneMutex);
    --working;
    done.notify_all();
  };

  report_(progress(true));
  // With no addresses the pool is empty and working starts at 0, so the wait below returns at
  // once.
  const size_t poolSize = std::min(options_.workers, addresses.size());
  std::vector<std::thread> pool;
  pool.reserve(poolSize);
  working = poolSize;
  for (size_t k = 0; k < poolSize; ++k) pool.emplace_back(work);
  {
    std::unique_lock lock(doneMutex);
    // Each timeout that finds workers still running sends a running report, with doneMutex
    // released so the report function never runs under it.
    while (!done.wait_for(lock, options_.reportEvery, [&] { return working == 0; })) {
      lock.unlock();
      report_(progress(true));
      lock.lock();
    }
  }
  for (auto& t : pool) t.join();
  // Found cameras are on disk before the page hears the scan ended.
  if (found > 0) store_.Flush();
  const ScanProgress last = progress(false);
  logging::Info("Scan of address ranges ends", "asked", last.asked, "found", last.found, "cancelled", last.cancelled);
  report_(last);
  std::lock_guard lock(mutex_);
  // running_ is cleared only after the final report, so Wait returns after the caller has seen the
  // end.
  running_ = false;
  ended_.notify_all();
}

}  // namespace velvo::scanranges
