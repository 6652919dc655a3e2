#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <thread>
#include <vector>

#include "marvox/tls/random.h"

namespace marvox {
namespace {

using Draw = std::array<std::uint8_t, 32>;

TEST(Random, DrawsOfManyThreadsAtOnceAreAllDifferent) {
  constexpr int kThreads = 8;
  constexpr int kDrawsEach = 200;
  std::vector<std::vector<Draw>> draws(kThreads, std::vector<Draw>(kDrawsEach));
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([&, thread] {
      for (auto& draw : draws[thread]) failures[thread] += tls::FillRandom(draw) ? 0 : 1;
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<Draw> distinct;
  for (int thread = 0; thread < kThreads; ++thread) {
    EXPECT_EQ(failures[thread], 0) << "thread " << thread;
    distinct.insert(draws[thread].begin(), draws[thread].end());
  }
  EXPECT_EQ(distinct.size(), std::size_t{kThreads * kDrawsEach});
}

TEST(Random, FillsMoreThanOneRequestOfTheGenerator) {
  std::vector<std::uint8_t> bytes(5000, 0);
  ASSERT_TRUE(tls::FillRandom(bytes));
  // Zero bytes alone in the last kilobyte would mean that it was never drawn.
  const auto zeros = std::count(bytes.end() - 1024, bytes.end(), 0);
  EXPECT_LT(zeros, 64);
}

}  // namespace
}  // namespace marvox
