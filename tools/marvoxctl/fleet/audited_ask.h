#pragma once
#include <chrono>
#include <string_view>

#include "audit_log.h"
#include "device_answers.h"

namespace marvox::client {

struct AuditedAnswer {
  Answer answer;
  // False when a line of the call could not be written to the audit log.
  bool recorded = true;
};

// One plan asked of one device, as the fleet and the dashboard ask it (see
// AskDevice). With an audit log, a plan that changes the device has its
// intent written before anything is sent, and is not sent at all (a failed
// answer) when that line cannot be written; its outcome follows.
AuditedAnswer AskAudited(AuditLog* audit, std::string_view via, const InventoryDevice& device, const Plan& plan,
                         std::chrono::milliseconds timeout, const host::TokenFile* token = nullptr);

}  // namespace marvox::client
