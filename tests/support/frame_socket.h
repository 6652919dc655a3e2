#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include <asio.hpp>

#include "frames.h"

namespace marvox::testing {

using namespace std::chrono_literals;

// A client that speaks the service's frames byte by byte, to send it what a
// well-behaved client never would.
class FrameSocket {
public:
  explicit FrameSocket(std::uint16_t port);
  void Send(const protocol::Bytes& bytes);
  // The next frame; nothing when the service closed the connection or sent
  // nothing within timeout (see TimedOut).
  std::optional<protocol::Frame> Read(std::chrono::milliseconds timeout = 20s);
  bool TimedOut() const { return timedOut_; }
  // Whether the service has closed the connection, within timeout.
  bool Closed(std::chrono::milliseconds timeout = 20s);

  // The hello with token; true when the service welcomed it.
  bool Hello(std::string_view token);
  // The reply to one call, or nothing when the service sent something else.
  std::optional<protocol::Bytes> Call(std::string_view name, const protocol::Bytes& request = {});

private:
  bool Run(const bool& finished, std::chrono::milliseconds timeout);

  asio::io_context io_;
  asio::ip::tcp::socket socket_;
  protocol::Bytes received_;  // of a frame not yet read whole
  bool timedOut_ = false;
};

// The 4-byte header of a frame of that length (kind and body).
protocol::Bytes FrameHeader(std::uint32_t length);

// The error code of an error frame, or nothing for another frame.
std::optional<protocol::ErrorCode> ErrorOf(const std::optional<protocol::Frame>& frame);

}  // namespace marvox::testing
