// The search of address ranges: every address is asked for its device
// information over HTTP exactly as the manual addition asks (the same
// request, time limit, body cap and address rules), by a fixed pool of
// workers. A camera that answers is merged into the store as a hand-added
// camera (CustomCamera and Favorite true; a known serial keeps its record and
// flags), so the finder loop's refresh asks it again on every pass; an address
// that does not answer, or answers with something that is no device
// information, adds nothing.
//
// One scan at a time. Cancel returns at once; the workers stop taking
// addresses, and the ones still waiting for an answer end within the request's
// one-second limit. Progress reaches the caller's report function from one
// thread: at the start, at most every reportEvery while the scan runs, and
// once at the end (running false).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "backend/services/services.h"

namespace velvo::settings {
class Store;
}

namespace velvo::scanranges {

struct ScanProgress {
  int64_t asked = 0;        // addresses whose request has ended
  int64_t total = 0;
  int64_t found = 0;        // cameras merged
  int64_t secondsLeft = 0;  // estimate from the pace so far
  bool running = false;
  bool cancelled = false;

  bool operator==(const ScanProgress&) const = default;
};

struct ScanOptions {
  size_t workers = 64;
  std::chrono::milliseconds reportEvery{250};
};

class RangeScanner {
 public:
  using Report = std::function<void(const ScanProgress&)>;

  RangeScanner(settings::Store& store, Services services, Report report, ScanOptions options = {});
  ~RangeScanner();  // cancels and waits for the scan's end
  RangeScanner(const RangeScanner&) = delete;
  RangeScanner& operator=(const RangeScanner&) = delete;

  // Starts a scan of `addresses` (host order) and returns; false when one runs already.
  bool Start(std::vector<uint32_t> addresses);
  void Cancel();
  bool Running();
  // Waits until no scan runs.
  void Wait();

 private:
  void run(std::vector<uint32_t> addresses);

  settings::Store& store_;
  const Services services_;
  const Report report_;
  const ScanOptions options_;

  std::mutex mutex_;  // guards running_ and thread_
  std::condition_variable ended_;
  bool running_ = false;
  std::atomic<bool> cancel_{false};
  std::thread thread_;
};

}  // namespace velvo::scanranges
