// Picture downloads for the page. The page asks for one picture per shown
// camera on every list update, so requests come in bursts and repeat: a small
// fixed set of workers fetches them, a request for an address that is already
// waiting or being fetched joins that fetch, and every request still gets its
// own answer. The pool owns its workers and joins them when it stops.
//
// Thread safety: Request and Stop may be called from any thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velvo::app {

class AvatarPool {
 public:
  // `fetch` produces the answer for an address; `deliver` hands one answer to
  // one waiting request.
  using Fetch = std::function<std::string(const std::string& ip)>;
  using Deliver = std::function<void(const std::string& ip, const std::string& payload)>;

  AvatarPool(size_t workers, Fetch fetch, Deliver deliver);
  ~AvatarPool();  // Stop()
  AvatarPool(const AvatarPool&) = delete;
  AvatarPool& operator=(const AvatarPool&) = delete;

  void Request(const std::string& ip);
  // Drops what waits, lets the fetches under way finish, joins the workers.
  // Requests after Stop are ignored.
  void Stop();

  // Addresses waiting or being fetched (at most one entry per address).
  size_t Pending();

 private:
  void work();

  const Fetch fetch_;
  const Deliver deliver_;
  std::mutex mutex_;  // guards the fields below
  std::condition_variable wake_;
  std::deque<std::string> queue_;          // addresses in arrival order, each once
  std::map<std::string, size_t> waiting_;  // address -> requests it answers (queued or in flight)
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace velvo::app
