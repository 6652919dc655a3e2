#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <asio.hpp>

#include "frames.h"
#include "marvox/tls/session.h"

namespace marvox::testing {

using namespace std::chrono_literals;

// A client that speaks the service's frames byte by byte, to send it what a
// well-behaved client never would: in plain text, or inside a TLS session
// that pins the service's certificate (then every Send is a record of its
// own, and reads give the plaintext).
class FrameSocket {
public:
  // In plain text.
  explicit FrameSocket(std::uint16_t port);
  // Inside TLS, the handshake done before it returns (see Handshaken).
  FrameSocket(std::uint16_t port, const std::string& pin);

  // Whether the TLS handshake was done; why not in HandshakeFailure.
  bool Handshaken() const { return session_ && session_->Established(); }
  const tls::Failure& HandshakeFailure() const { return session_->Failure(); }
  // The protocol version of this link: 2 inside TLS, 1 in plain text.
  std::uint16_t Version() const { return session_ ? protocol::kTlsVersion : protocol::kPlainVersion; }

  // Nothing goes out once the TLS session has failed.
  void Send(const protocol::Bytes& bytes);
  // The next frame; nothing when the service closed the connection or sent
  // nothing within timeout (see TimedOut).
  std::optional<protocol::Frame> Read(std::chrono::milliseconds timeout = 20s);
  bool TimedOut() const { return timedOut_; }
  // Whether the service has closed the connection, within timeout, with no
  // more frames (under TLS its close-notify may come first).
  bool Closed(std::chrono::milliseconds timeout = 20s);

  // The hello of this link's version with token; true when the service
  // welcomed it in that version.
  bool Hello(std::string_view token);
  // The reply to one call, or nothing when the service sent something else.
  std::optional<protocol::Bytes> Call(std::string_view name, const protocol::Bytes& request = {});

private:
  bool Run(const bool& finished, std::chrono::milliseconds timeout);
  // What the socket gives within timeout (nothing at its end), into
  // received_ or, under TLS, through the session.
  bool ReceiveSome(std::chrono::milliseconds timeout);
  void SendRaw(std::span<const std::uint8_t> bytes);
  void SendSessionOutput();

  asio::io_context io_;
  asio::ip::tcp::socket socket_;
  std::optional<tls::Session> session_;
  protocol::Bytes received_;  // of a frame not yet read whole
  bool ended_ = false;        // the service closed the connection
  bool timedOut_ = false;
};

// The 4-byte header of a frame of that length (kind and body).
protocol::Bytes FrameHeader(std::uint32_t length);

// The error code of an error frame, or nothing for another frame.
std::optional<protocol::ErrorCode> ErrorOf(const std::optional<protocol::Frame>& frame);

}  // namespace marvox::testing
