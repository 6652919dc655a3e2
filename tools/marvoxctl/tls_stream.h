#pragma once
#include <cstdint>
#include <span>

#include "marvox/tls/configuration.h"
#include "marvox/tls/session.h"
#include "frames.h"
#include "socket_stream.h"

namespace marvox::client {

// The bytes to and from the device service inside a TLS session over a
// SocketStream, whose deadline and cancelling bound every wait. The
// handshake ends only with the pinned certificate, and nothing of the
// client's own (no hello, no token) goes out before it has. The socket is
// read ahead, a record's room at once.
class TlsStream {
public:
  TlsStream(SocketStream& socket, const tls::ClientConfiguration& settings);

  // Throws ClientFailure: WrongPanel for another certificate than the
  // pinned one, Broken for a service of the plain protocol or a connection
  // closed during the handshake.
  void Handshake();
  void WriteAll(std::span<const std::uint8_t> plaintext);
  void ReadExact(std::span<std::uint8_t> into);

private:
  // Sends what the session put out.
  void Flush();
  // Receives what the socket has into the session.
  void Receive();
  [[noreturn]] void Fail(const char* doing);

  SocketStream& socket_;
  tls::Session session_;
  protocol::Bytes plaintext_;
  std::size_t taken_ = 0;
};

}  // namespace marvox::client
