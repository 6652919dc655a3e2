#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <span>
#include <string>

#include <asio.hpp>

#include "connection_stream.h"
#include "frames.h"
#include "marvox/host/remote_module.h"
#include "service_log.h"

namespace marvox::service {

struct ServiceLimits {
  std::uint32_t maxFrame = protocol::kDefaultMaxFrame;
  std::chrono::milliseconds idleTimeout{60'000};
  // From the connection's start; a peer without the token holds a place no longer.
  std::chrono::milliseconds helloTimeout{5'000};
  std::size_t maxConnections = 64;
  // Of those, the most that have not shown the token yet.
  std::size_t maxUnauthenticated = 16;
};

// What every connection of one service shares; each part may be used from
// any connection's thread.
struct ServiceContext {
  const host::RemoteModule& module;
  std::string token;
  ServiceLimits limits;
  ServiceLog& log;
  // Told, on the connection's thread, that a connection has shown the token.
  std::function<void(std::uint64_t number)> authenticated;
  // Set once the service stops: idle connections end, running calls finish.
  std::atomic<bool> stopping = false;
};

// One client, served on a thread of its own: the hello with the token, then
// calls one after the other, each run and answered before the next frame is
// read, so that replies leave in the order of the calls. Anything the
// protocol does not allow ends this connection with an error frame, and
// nothing else.
class Connection {
public:
  Connection(asio::ip::tcp::socket socket, ServiceContext& context, std::uint64_t number);
  // Serves the connection until it ends.
  void Serve();
  // Turns the client away at once with the error, on the thread that took it.
  void Refuse(protocol::ErrorCode code, const std::string& why);
  // Whether a whole hello with the device's token has arrived already
  // (looked at without waiting; Serve answers it).
  bool ShowedTheToken();

private:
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
  const std::uint64_t number_;
  const Clock::time_point started_ = Clock::now();
  bool authenticated_ = false;
};

}  // namespace marvox::service
