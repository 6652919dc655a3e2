#pragma once
#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include <asio.hpp>

#include "client_failure.h"
#include "deadline.h"

namespace marvox::client {

// The bytes to and from the device service over one TCP connection, the
// only part of a client that owns its socket. Every operation ends by the
// deadline in force or fails as TimedOut, however the peer spreads its
// bytes; Cancel, from any thread, makes the operation under way (or the
// next one) fail as Cancelled. Other failures are Unreachable (no
// connection made) and Broken (the connection failed or ended).
class SocketStream {
public:
  SocketStream();

  // For the operations that follow.
  void SetDeadline(const Deadline& deadline) { deadline_ = deadline; }
  const Deadline& deadline() const { return deadline_; }

  // Connects to the service at host (see FindService) and port.
  void Connect(const std::string& host, std::uint16_t port);
  void WriteAll(std::span<const std::uint8_t> bytes);
  // Some bytes, at least one; Broken when the service has closed the
  // connection.
  std::size_t ReadSome(std::span<std::uint8_t> into);
  void ReadExact(std::span<std::uint8_t> into);

  void Cancel();
  // Whether the connection still stands: the service has neither closed it
  // nor sent anything unasked (as it does when it ends an idle connection).
  bool StillOpen();

  // "127.0.0.1 port 9870", for messages.
  const std::string& peer() const { return peer_; }

private:
  // Starts operation with a handler that notes its outcome and runs it to
  // its end or the deadline; doing says what it was, should time run out.
  template <typename Operation>
  asio::error_code Await(Operation operation, const char* doing);
  [[noreturn]] void Fail(const asio::error_code& error, const char* doing);

  asio::io_context io_;
  asio::ip::tcp::socket socket_;
  Deadline deadline_ = Deadline::Never();
  std::string peer_;
  std::atomic<bool> cancelled_ = false;
};

}  // namespace marvox::client
