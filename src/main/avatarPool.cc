#include "main/avatarPool.h"

namespace velvo::app {

AvatarPool::AvatarPool(size_t workers, Fetch fetch, Deliver deliver)
    : fetch_(std::move(fetch)), deliver_(std::move(deliver)) {
  for (size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

AvatarPool::~AvatarPool() { Stop(); }

void AvatarPool::Request(const std::string& ip) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    // A fetch of this address that has not been answered yet answers this
    // request too.
    if (waiting_[ip]++ > 0) return;
    queue_.push_back(ip);
  }
  wake_.notify_one();
}

size_t AvatarPool::Pending() {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

void AvatarPool::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ && workers_.empty()) return;
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  for (auto& t : workers_) {
    if (t.joinable()) t.join();
  }
  workers_.clear();
}

void AvatarPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    const std::string ip = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    const std::string payload = fetch_(ip);
    lock.lock();
    // Requests that arrived during the fetch are answered by it as well: the
    // picture is as fresh as they could have had.
    const size_t answers = waiting_[ip];
    waiting_.erase(ip);
    lock.unlock();
    for (size_t i = 0; i < answers; ++i) deliver_(ip, payload);
    lock.lock();
  }
}

}  // namespace velvo::app
