#include "connection_threads.h"

namespace marvox::service {

void ConnectionThreads::Start(std::function<void()> work) {
  std::unique_lock held(lock_);
  JoinFinished(held);
  // The new thread files itself as finished under the lock, which is held
  // until it has been filed as running.
  std::thread thread([this, work = std::move(work)] {
    work();
    std::lock_guard guard(lock_);
    const auto self = running_.find(std::this_thread::get_id());
    finished_.push_back(std::move(self->second));
    running_.erase(self);
    ended_.notify_all();
  });
  const auto id = thread.get_id();
  running_.emplace(id, std::move(thread));
}

void ConnectionThreads::JoinFinished(std::unique_lock<std::mutex>& held) {
  auto done = std::move(finished_);
  finished_.clear();
  held.unlock();
  for (auto& thread : done) thread.join();
  held.lock();
}

void ConnectionThreads::JoinAll() {
  std::unique_lock held(lock_);
  for (;;) {
    JoinFinished(held);
    if (running_.empty()) return;
    ended_.wait(held, [this] { return !finished_.empty(); });
  }
}

}  // namespace marvox::service
