#pragma once
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

namespace marvox::client {

// When an exchange with a device must be over (connecting, hello, the calls
// and their replies), however the peer spreads its bytes; or never.
class Deadline {
public:
  using Clock = std::chrono::steady_clock;

  static Deadline Never() { return Deadline(); }
  // Never when timeout is zero.
  static Deadline After(std::chrono::milliseconds timeout) {
    Deadline deadline;
    deadline.timeout_ = timeout;
    if (timeout.count() > 0) deadline.at_ = Clock::now() + timeout;
    return deadline;
  }

  const std::optional<Clock::time_point>& at() const { return at_; }
  // "within 2.5 s, the deadline": how a failure says what ran out.
  std::string Words() const {
    char words[48];
    std::snprintf(words, sizeof words, "within %.1f s, the deadline", std::chrono::duration<double>(timeout_).count());
    return words;
  }

private:
  Deadline() = default;
  std::optional<Clock::time_point> at_;
  std::chrono::milliseconds timeout_{0};
};

}  // namespace marvox::client
