#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <asio.hpp>

#include "marvox/tls/session.h"

namespace marvox::testing {

using Bytes = std::vector<std::uint8_t>;

// A listening socket on loopback at a port of the system's choosing.
class LoopbackListener {
public:
  LoopbackListener();
  std::uint16_t Port() const { return acceptor_.local_endpoint().port(); }
  asio::ip::tcp::socket Accept();
  asio::ip::tcp::socket Connect();

private:
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
};

// A TLS session over one end of a TCP connection, driven as the device
// service drives its connections: its thread receives what has arrived (as
// much as a whole record) with waits of a slice, tries the step, and sends
// what the step produced. Every byte that crossed is kept.
class SocketSession {
public:
  SocketSession(asio::ip::tcp::socket socket, tls::Session session);

  tls::Step Handshake();
  tls::Step Write(std::string_view plaintext);
  // Reads until Plaintext() holds at least count bytes.
  tls::Step Read(std::size_t count);
  tls::Step Close();
  // The socket's sending side ends, as a peer that hangs up.
  void ShutDownSending();

  tls::Session& Tls() { return session_; }
  const Bytes& Plaintext() const { return plaintext_; }
  std::string PlaintextText() const { return {plaintext_.begin(), plaintext_.end()}; }
  const Bytes& Sent() const { return sent_; }
  const Bytes& Received() const { return received_; }

private:
  // Repeats step until it needs no more input; NeedsInput when the peer sent
  // nothing more within the test's patience.
  template <typename Step>
  tls::Step Drive(Step step);
  void SendOutput();
  void ReceiveSome();

  asio::ip::tcp::socket socket_;
  tls::Session session_;
  Bytes plaintext_;
  Bytes sent_;
  Bytes received_;
};

}  // namespace marvox::testing
