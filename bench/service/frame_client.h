#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <asio.hpp>

#include "frames.h"
#include "marvox/tls/session.h"

namespace marvox::bench {

// A client of the service's frames on a blocking socket, kept as lean as a
// client can be so that the servers' costs show: one write per call, its
// buffers reused, and what arrives read ahead (one receive per reply).
// Inside TLS when given the service's pin, else in plain text.
class FrameClient {
public:
  // Connects to the loopback port (with the TLS handshake) and says hello
  // with the token.
  FrameClient(asio::io_context& io, std::uint16_t port, std::string_view token,
              const std::optional<std::string>& pin = std::nullopt);
  // One call of name without request bytes, answered by a reply frame.
  void Call(std::string_view name);

private:
  void Send(const protocol::Bytes& frame);
  // The next frame's kind.
  std::uint8_t Read();
  // What arrives next: into the buffer, or under TLS through the session.
  void Receive();
  void Flush();

  asio::ip::tcp::socket socket_;
  std::optional<tls::Session> session_;
  protocol::Bytes sent_;
  std::string sentName_;
  protocol::Bytes received_;  // plaintext not yet taken
  std::size_t taken_ = 0;     // of received_, the bytes of frames read
};

}  // namespace marvox::bench
