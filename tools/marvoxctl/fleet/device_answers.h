#pragma once
#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "client_failure.h"
#include "inventory.h"
#include "marvox/host/service_token.h"
#include "plans.h"

// Asking one device of an inventory, as the fleet commands and the
// dashboard do: every outcome, failures included, is an answer of its own.
namespace marvox::client {

enum class Status { Done, Negative, Unreachable, TokenRefused, WrongPanel, Failed };

// As the fleet's summary and JSON name them: "done", "token refused",
// "wrong-panel"...
std::string_view StatusName(Status status);

struct Answer {
  Status status = Status::Failed;
  // The decoded answer, or what failed, in words (escaped for the terminal).
  std::string words;
  // What marvoxctl --json prints for the call alone.
  nlohmann::json json;
  Bytes reply;
};

// The JSON of one call as marvoxctl prints it for one device: the decoded
// data with the call, outcome, message and reply; and of a failure.
nlohmann::json DecodedJson(const std::string& call, const Decoded& decoded, const Bytes& reply);
nlohmann::json FailureJson(const std::string& message);
// A call that failed, for this reason.
Answer Failure(Status status, const std::string& message);
// How a failed conversation counts; one that timed out before the service
// welcomed the client counts as unreachable.
Status StatusOf(const ClientFailure& failure, bool welcomed);
// JSON on one line. Paths and names are the user's bytes: what is not UTF-8
// shows as U+FFFD.
std::string JsonText(const nlohmann::json& json);

// The answers of the plans, asked in order over one connection with the
// device's token (read from its token file unless one is given), inside TLS
// pinned to the certificate the token file names, or in plain text where the
// device is plain; the whole exchange (connecting, hello, every call and its
// reply) must be over within timeout (none when zero). A failed connection
// fails every plan alike.
std::vector<Answer> AskDevice(const InventoryDevice& device, std::span<const Plan* const> plans,
                              std::chrono::milliseconds timeout, const host::TokenFile* token = nullptr);

}  // namespace marvox::client
