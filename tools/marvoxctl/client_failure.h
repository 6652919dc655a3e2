#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "frames.h"

namespace marvox::client {

// Why a conversation with the device service failed, for callers that
// answer each reason in their own way.
enum class FailureKind {
  Unreachable,  // no connection could be made; system tells why
  TimedOut,     // the exchange was not over by its deadline
  Refused,      // the service sent an error frame; refusal holds its code
  Broken,       // the connection was lost, or a frame broke the protocol
  WrongPanel,   // the service showed another certificate than the token file pins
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

}  // namespace marvox::client
