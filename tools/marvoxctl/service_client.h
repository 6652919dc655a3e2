#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include <asio.hpp>

#include "frames.h"

namespace marvox::client {

// How a conversation with the device service failed.
enum class FailureKind {
  unreachable,   // no service answered at the address: no connection, or no welcome in time
  tokenRefused,  // the service refused the token
  failed,        // anything else: a refusal, a protocol error, no reply in time
};

// The conversation with the device service failed: no connection, the token
// refused, a protocol error, or no answer in time.
struct ClientFailure : std::runtime_error {
  explicit ClientFailure(const std::string& message, FailureKind kind = FailureKind::failed,
                         bool connectionEnded = true)
      : std::runtime_error(message), kind(kind), connectionEnded(connectionEnded) {}
  FailureKind kind;
  // False for a call that the service refused on a connection it keeps.
  bool connectionEnded;
};

// One connection to the device service, authenticated with the token.
class ServiceClient {
public:
  // No limit when timeout is zero.
  ServiceClient(const std::string& host, std::uint16_t port, std::string_view token,
                std::chrono::milliseconds timeout);
  // The reply bytes of one remote call.
  protocol::Bytes Call(std::string_view name, std::span<const std::uint8_t> request);

private:
  protocol::Frame ReadFrame();
  void Write(const protocol::Bytes& frame);
  template <typename Operation>
  asio::error_code Await(Operation operation, const std::string& doing);
  // Runs the started operations to their end, or fails when time runs out.
  void Finish(const bool& finished, const std::string& doing);

  asio::io_context io_;
  asio::ip::tcp::socket socket_;
  std::chrono::milliseconds timeout_;
  std::string service_;
  // Until the welcome, a silent or vanished service is one not reached.
  bool welcomed_ = false;
};

}  // namespace marvox::client
