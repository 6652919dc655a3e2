#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <asio.hpp>

#include "call_threads.h"
#include "frames.h"
#include "marvox/host/remote_module.h"
#include "service_log.h"

namespace marvox::service {

// How much more of a frame's body is read, and held, at a time.
inline constexpr std::size_t kBodyPartBytes = 64 * 1024;

struct ServiceLimits {
  std::uint32_t maxFrame = protocol::kDefaultMaxFrame;
  std::chrono::milliseconds idleTimeout{60'000};
  std::size_t maxConnections = 64;
};

// What every connection of one service shares. All of it but the call
// threads and the log is used on the service's network thread only.
struct ServiceContext {
  asio::io_context& io;
  const host::RemoteModule& module;
  std::string token;
  ServiceLimits limits;
  ServiceLog& log;
  CallThreads& calls;
  // Told when a connection has closed, with its number.
  std::function<void(std::uint64_t)> closed;
};

// One client: the hello with the token, then calls one after the other, each
// run on a thread of its own and answered with the module's reply. Anything
// the protocol does not allow ends this connection with an error frame, and
// nothing else.
class Connection : public std::enable_shared_from_this<Connection> {
public:
  Connection(asio::ip::tcp::socket socket, ServiceContext& context, std::uint64_t number);
  // Also a connection that a failed handler left behind is told closed.
  ~Connection();
  void Start();
  // Refuses the client at once: the service has no room for it.
  void Turn(protocol::ErrorCode why);
  // Ends the connection once its running call, if any, has been answered.
  void Shutdown();

private:
  void ReadFrame();
  void OnHeader(const asio::error_code& error);
  void ReadBodyPart();
  void OnBody(const asio::error_code& error);
  void OnHello(std::span<const std::uint8_t> body);
  void OnCall(std::span<const std::uint8_t> body);
  void RunCall(const RemoteCallInfo& call, protocol::Bytes request);
  void Send(protocol::Bytes frame, std::function<void()> then);
  void End(protocol::ErrorCode code, const std::string& why);
  void Lost(const asio::error_code& error, bool insideFrame);
  void Close();
  void Arm();
  void Disarm();
  void Log(const std::string& text) const;

  asio::ip::tcp::socket socket_;
  asio::steady_timer deadline_;
  ServiceContext& context_;
  const std::uint64_t number_;
  std::array<std::uint8_t, protocol::kHeaderBytes> header_{};
  protocol::Bytes frame_;
  std::uint32_t frameLength_ = 0;
  std::uint64_t armed_ = 0;
  bool authenticated_ = false;
  bool busy_ = false;       // a call runs, or its reply is being sent
  bool writing_ = false;
  bool ending_ = false;
  bool closed_ = false;
  bool shuttingDown_ = false;
};

}  // namespace marvox::service
