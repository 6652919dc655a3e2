#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <span>
#include <string>

#include <asio.hpp>

#include "connection_stream.h"
#include "frames.h"
#include "marvox/host/remote_module.h"
#include "marvox/tls/configuration.h"
#include "service_log.h"

namespace marvox::service {

struct ServiceLimits {
  std::uint32_t maxFrame = protocol::kDefaultMaxFrame;
  std::chrono::milliseconds idleTimeout{60'000};
  // From the connection's start, for its TLS handshake and its hello; a
  // peer without the token holds a place no longer.
  std::chrono::milliseconds helloTimeout{5'000};
  std::size_t maxConnections = 64;
  // Of those, the most that have not shown the token yet.
  std::size_t maxUnauthenticated = 16;
};

// What a connection is served with from its start: the token it must show
// and the TLS settings, none for a plain service. A renewed token comes with
// the next generation.
struct ServiceCredentials {
  std::string token;  // secret: never log it
  std::optional<tls::ServerConfiguration> tls;
  std::string fingerprint;  // of the certificate the TLS settings show
  std::uint64_t tokenGeneration = 0;
};

// What every connection of one service shares; each part may be used from
// any connection's thread.
struct ServiceContext {
  const host::RemoteModule& module;
  ServiceLimits limits;
  ServiceLog& log;
  // Told, on the connection's thread, that a connection has shown the token.
  std::function<void(std::uint64_t number)> authenticated;
  // Set once the service stops: idle connections end, running calls finish.
  std::atomic<bool> stopping = false;
  // The generation of the token that new connections show: a connection
  // that showed an older one ends after its current call.
  std::atomic<std::uint64_t> tokenGeneration = 0;
};

// Where a newcomer that waits for a place stands after a look.
enum class Newcoming { Waits, ShowedTheToken, Ended };

// One client, served on a thread of its own: the TLS handshake (unless the
// service is plain), the hello with the token, then calls one after the
// other, each run and answered before the next frame is read, so that
// replies leave in the order of the calls. Anything the protocol does not
// allow ends this connection with an error frame, and nothing else; a peer
// whose TLS fails is closed without one, and a peer of the plain protocol is
// told in plain text that this service speaks TLS.
class Connection {
public:
  Connection(asio::ip::tcp::socket socket, ServiceContext& context,
             std::shared_ptr<const ServiceCredentials> credentials, std::uint64_t number);
  // Serves the connection until it ends.
  void Serve();
  // Turns the client away at once with the error, on the thread that took
  // it; under TLS only once the handshake is done, before it the connection
  // is closed without a word.
  void Refuse(protocol::ErrorCode code, const std::string& why);
  // For a newcomer that waits for a place: what has arrived is taken without
  // waiting (the TLS handshake stepped on) and looked at for a whole hello
  // with the device's token (Serve answers it).
  Newcoming LookForTheToken();
  bool Encrypted() const { return stream_.Encrypted(); }
  // When its TLS handshake ended, once it has.
  std::optional<Clock::time_point> HandshakeEnded() const { return handshakeEnded_; }

private:
  // The deadline of the handshake and the hello, and of each frame after.
  Clock::time_point Deadline() const;
  bool Handshake();
  // Tells a peer of the plain protocol, once its first frame is in, that
  // this service speaks TLS.
  void AnswerPlainPeer();
  bool ShowedTheToken();
  // Whether the token this connection showed has been renewed since.
  bool TokenRenewed() const;
  // The next whole frame (kind and body), buffered until it is consumed; or
  // nothing once the connection has ended.
  std::optional<std::span<const std::uint8_t>> NextFrame();
  // Whether the connection goes on after the frame.
  bool OnFrame(protocol::FrameKind kind, std::span<const std::uint8_t> body);
  // Why a hello is refused: nothing when it shows the device's token.
  std::optional<std::pair<protocol::ErrorCode, std::string>> HelloRefusal(std::span<const std::uint8_t> body) const;
  bool OnHello(std::span<const std::uint8_t> body);
  bool OnCall(std::span<const std::uint8_t> body);
  bool RunCall(const RemoteCallInfo& call, std::span<const std::uint8_t> request);
  bool Send(const protocol::Bytes& frame);
  // Sends the error and closes; false, for the callers' returns.
  bool End(protocol::ErrorCode code, const std::string& why);
  // Ends the connection after a read that did not bring the bytes it waited for.
  void Interrupted(ConnectionStream::Outcome outcome, bool insideFrame);
  void Log(const std::string& text) const;
  Clock::time_point IdleDeadline() const { return Clock::now() + context_.limits.idleTimeout; }

  ConnectionStream stream_;
  ServiceContext& context_;
  const std::shared_ptr<const ServiceCredentials> credentials_;
  const std::uint16_t version_;
  const std::uint64_t number_;
  const Clock::time_point started_ = Clock::now();
  std::optional<Clock::time_point> handshakeEnded_;
  bool authenticated_ = false;
};

}  // namespace marvox::service
