#pragma once
#include <cstdint>
#include <memory>

// A loopback port that refuses every connection: bound, never listening, and
// held so that no other socket takes it (as a port merely free a moment ago
// may be, by a service or a dashboard of a test running beside).
namespace marvox::testing {

class RefusedPort {
public:
  RefusedPort();
  ~RefusedPort();
  RefusedPort(const RefusedPort&) = delete;
  RefusedPort& operator=(const RefusedPort&) = delete;

  std::uint16_t port() const;

private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace marvox::testing
