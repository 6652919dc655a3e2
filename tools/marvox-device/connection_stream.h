#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>

#include <asio.hpp>

#include "frames.h"
#include "marvox/host_platform/stream_sockets.h"

namespace marvox::service {

using Clock = std::chrono::steady_clock;

// One connection's socket as its thread uses it: bytes read into a buffer
// that grows with what has arrived (a client that announces a large frame and
// stalls costs what it sent), whole frames written, every wait bounded by a
// deadline, and waits for a read cut short by the service's stop.
class ConnectionStream {
public:
  enum class Outcome { Done, Ended, Failed, TimedOut, Stopping };

  ConnectionStream(asio::ip::tcp::socket socket, const std::atomic<bool>& stopping);
  // Readies the socket for reads and writes that wait, on the thread that
  // will use it (a client turned away at once costs no more).
  void Ready();

  // Waits until at least count bytes are buffered. ended: the client closed
  // the connection first; failed: the connection broke (the error is kept).
  Outcome Buffer(std::size_t count, Clock::time_point deadline);
  // Adds what has arrived already, as far as the buffer has room, without
  // waiting; a connection that ended or failed shows in the next Buffer.
  void BufferArrived();
  std::size_t buffered() const { return end_ - begin_; }
  // The first count buffered bytes (count at most buffered()).
  std::span<const std::uint8_t> Front(std::size_t count) const { return {buffer_.data() + begin_, count}; }
  void Consume(std::size_t count);

  // Sends all of bytes; a stop does not cut it short.
  Outcome Write(std::span<const std::uint8_t> bytes, Clock::time_point deadline);

  // Why the connection failed.
  const std::error_code& error() const { return error_; }
  asio::ip::tcp::endpoint Peer() const;
  void Close();

private:
  platform::SocketTransfer ReadSome(bool wait);

  asio::ip::tcp::socket socket_;
  const std::uintptr_t handle_;
  const std::atomic<bool>& stopping_;
  protocol::Bytes buffer_;
  std::size_t begin_ = 0, end_ = 0;
  std::error_code error_;
};

}  // namespace marvox::service
