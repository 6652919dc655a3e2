#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <asio.hpp>

namespace marvox::bench {

// The baselines of the service: servers of the same frames that do nothing
// but frame (a hello gets a welcome, a call the 4-byte reply of
// CeGetDLLVersion), on loopback, one design each. Both end when destroyed,
// after their clients have gone.

// A thread per connection that reads, answers and reads again, on a
// blocking socket.
class ThreadPerConnectionEcho {
public:
  ThreadPerConnectionEcho();
  ~ThreadPerConnectionEcho();
  std::uint16_t port() const { return port_; }

private:
  void Serve(asio::ip::tcp::socket socket);

  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::uint16_t port_;
  std::atomic<bool> stopping_ = false;
  std::thread accepting_;
  std::vector<std::thread> connections_;
};

// One event loop over every connection, run by a thread per core.
class EventLoopEcho {
public:
  EventLoopEcho();
  ~EventLoopEcho();
  std::uint16_t port() const { return port_; }
  std::size_t threads() const { return threads_.size(); }

private:
  void Accept();

  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::uint16_t port_;
  std::vector<std::thread> threads_;
};

}  // namespace marvox::bench
