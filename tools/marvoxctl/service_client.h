#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include <asio.hpp>

#include "frames.h"

namespace marvox::client {

// Why a conversation with the device service failed, for callers that
// answer each reason in their own way.
enum class FailureKind {
  Unreachable,  // no connection could be made; system tells why
  TimedOut,     // the service did not answer in time
  Refused,      // the service sent an error frame; refusal holds its code
  Broken,       // the connection was lost, or a frame broke the protocol
  Cancelled,    // Cancel ended it
};

// The conversation with the device service failed: no connection, the token
// refused, a protocol error, or no answer in time.
struct ClientFailure : std::runtime_error {
  explicit ClientFailure(const std::string& what, FailureKind kind = FailureKind::Broken, std::error_code system = {},
                         std::optional<protocol::ErrorCode> refusal = std::nullopt)
      : std::runtime_error(what), kind(kind), system(system), refusal(refusal) {}
  FailureKind kind;
  std::error_code system;
  std::optional<protocol::ErrorCode> refusal;
};

// One connection to the device service, authenticated with the token.
class ServiceClient {
public:
  // No limit when timeout is zero.
  ServiceClient(const std::string& host, std::uint16_t port, std::string_view token,
                std::chrono::milliseconds timeout);
  // Not connected yet: Connect makes the connection, which another thread
  // may Cancel meanwhile.
  explicit ServiceClient(std::chrono::milliseconds timeout);
  void Connect(const std::string& host, std::uint16_t port, std::string_view token);
  // The reply bytes of one remote call.
  protocol::Bytes Call(std::string_view name, std::span<const std::uint8_t> request);
  // From any thread: the connecting or call under way (or the next one)
  // fails as cancelled.
  void Cancel();
  // Whether the connection still stands: the service has neither closed it
  // nor sent anything unasked (as it does when it ends an idle connection).
  bool StillOpen();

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
  bool cancelled_ = false;  // on the thread that runs io_
};

}  // namespace marvox::client
