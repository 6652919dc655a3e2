#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

// A loopback port that takes every connection and never says a word: to a
// client, a device service that sits on its calls from the hello on.
namespace marvox::testing {

class SilentListener {
public:
  // On a free loopback port.
  SilentListener();
  // Closes the connections it holds.
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  std::uint16_t port() const;
  // Connections taken so far.
  std::size_t taken() const;

private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace marvox::testing
