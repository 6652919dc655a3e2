#pragma once
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace marvox::client {

// Runs work(0) ... work(count - 1) on at most `parallel` threads at once,
// and returns when all have; the first exception thrown is thrown again.
template <typename Work>
void ForEachAtOnce(std::size_t count, std::size_t parallel, const Work& work) {
  std::atomic<std::size_t> next = 0;
  std::exception_ptr failure;
  std::mutex failureMutex;
  const auto worker = [&] {
    for (std::size_t index; (index = next++) < count;) {
      try {
        work(index);
      } catch (...) {
        const std::lock_guard lock(failureMutex);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  std::vector<std::thread> threads;
  const std::size_t size = std::min(count, std::max<std::size_t>(parallel, 1));
  for (std::size_t i = 1; i < size; ++i) threads.emplace_back(worker);
  worker();
  for (auto& thread : threads) thread.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace marvox::client
