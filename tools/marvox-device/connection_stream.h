#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <asio.hpp>

#include "frames.h"
#include "marvox/host_platform/stream_sockets.h"
#include "marvox/tls/session.h"

namespace marvox::service {

using Clock = std::chrono::steady_clock;

// One connection's socket as its thread uses it, in plain text or through a
// TLS session: the peer's bytes (plaintext, under TLS) read into a buffer
// that grows with what has arrived (a client that announces a large frame
// and stalls costs what it sent), whole frames written, every wait bounded
// by a deadline, and waits for a read cut short by the service's stop. Under
// TLS the socket is read ahead, a record's room at once, so that a record
// costs one receive (under Wine each is a round trip to the wineserver).
class ConnectionStream {
public:
  enum class Outcome { Done, Ended, Failed, TimedOut, Stopping };

  // Without a session the stream is plain.
  ConnectionStream(asio::ip::tcp::socket socket, const std::atomic<bool>& stopping,
                   std::optional<tls::Session> session);
  // Readies the socket for reads and writes that wait, on the thread that
  // will use it (a client turned away at once costs no more).
  void Ready();

  bool Encrypted() const { return session_.has_value(); }
  bool Established() const { return session_ && session_->Established(); }
  // Runs the TLS handshake until it is done, waiting at most until deadline;
  // Failed tells its failure in TlsFailure().
  Outcome Handshake(Clock::time_point deadline);
  // Steps the TLS handshake on with what has arrived, without waiting (on
  // the network thread, for a newcomer without a thread of its own).
  tls::Step HandshakeArrived();
  // Why the TLS session failed.
  const tls::Failure& TlsFailure() const;
  // For a peer whose first bytes were not TLS: the session is dropped, what
  // the peer sent is buffered as plain bytes, and the stream goes on in
  // plain text, to answer it.
  void SpeakPlain();

  // Waits until at least count bytes are buffered. ended: the client closed
  // the connection first; failed: the connection broke (see Problem).
  Outcome Buffer(std::size_t count, Clock::time_point deadline);
  // Adds what has arrived already, without waiting; a connection that ended
  // or failed shows in the next Buffer.
  void BufferArrived();
  std::size_t buffered() const { return end_ - begin_; }
  // The first count buffered bytes (count at most buffered()).
  std::span<const std::uint8_t> Front(std::size_t count) const { return {buffer_.data() + begin_, count}; }
  void Consume(std::size_t count);

  // Sends all of bytes; a stop does not cut it short.
  Outcome Write(std::span<const std::uint8_t> bytes, Clock::time_point deadline);

  // Why the connection failed, in words.
  std::string Problem() const;
  asio::ip::tcp::endpoint Peer() const;
  // Under TLS a close-notify goes first, with one try.
  void Close();

private:
  platform::SocketTransfer ReadSome(bool wait);
  platform::SocketTransfer Receive(std::span<std::uint8_t> into, std::size_t& received, bool wait);
  void MoveToTheFront();
  void Append(std::span<const std::uint8_t> bytes);
  Outcome SendAll(std::span<const std::uint8_t> bytes, Clock::time_point deadline, std::size_t& sent);
  // Sends what the session put out.
  Outcome SendSessionOutput(Clock::time_point deadline);

  asio::ip::tcp::socket socket_;
  const std::uintptr_t handle_;
  const std::atomic<bool>& stopping_;
  std::optional<tls::Session> session_;
  protocol::Bytes plaintext_;  // as the session hands it out, before it is buffered
  protocol::Bytes buffer_;
  std::size_t begin_ = 0, end_ = 0;
  std::error_code error_;
};

}  // namespace marvox::service
