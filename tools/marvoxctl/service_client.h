#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "client_credentials.h"
#include "client_failure.h"
#include "deadline.h"
#include "frames.h"
#include "socket_stream.h"
#include "tls_stream.h"

namespace marvox::client {

// One connection to the device service, authenticated with the token: the
// protocol's frames inside TLS over a SocketStream, the service's
// certificate pinned (protocol 2), or in plain text (protocol 1) where the
// credentials have no pin.
class ServiceClient {
public:
  // Each exchange that is given no deadline of its own (the connecting, a
  // call) must be over within timeout; none when zero.
  explicit ServiceClient(std::chrono::milliseconds timeout);
  // Connected at once.
  ServiceClient(const std::string& host, std::uint16_t port, const ClientCredentials& credentials,
                std::chrono::milliseconds timeout);

  // Connects, does the TLS handshake that checks the pin (unless plain) and
  // says hello with the token; the service must welcome this client in the
  // link's version of the protocol. Another thread may Cancel meanwhile.
  void Connect(const std::string& host, std::uint16_t port, const ClientCredentials& credentials,
               const std::optional<Deadline>& deadline = std::nullopt);
  // The reply bytes of one remote call: a reply longer than any that the
  // call gives (wire::LongestReplyOf) is refused, unread.
  protocol::Bytes Call(std::string_view name, std::span<const std::uint8_t> request,
                       const std::optional<Deadline>& deadline = std::nullopt);
  // From any thread: the connecting or call under way (or the next one)
  // fails as cancelled.
  void Cancel() { stream_.Cancel(); }
  // Whether the connection still stands: the service has neither closed it
  // nor sent anything unasked (as it does when it ends an idle connection).
  bool StillOpen() { return stream_.StillOpen(); }

private:
  void Begin(const std::optional<Deadline>& deadline);
  // Through the TLS session, or in plain text.
  void WriteAll(std::span<const std::uint8_t> bytes);
  void ReadExact(std::span<std::uint8_t> into);
  // The next frame, when its body is at most longestBody bytes (an error
  // frame may be as long as its message needs); what is longer is refused
  // before its body is read. An error frame becomes a failure in its words.
  protocol::Frame ReadFrame(std::uint32_t longestBody, const std::string& expected);

  SocketStream stream_;
  std::optional<TlsStream> tls_;
  std::chrono::milliseconds timeout_;
};

}  // namespace marvox::client
