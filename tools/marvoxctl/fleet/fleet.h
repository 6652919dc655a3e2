#pragma once
#include <chrono>
#include <cstddef>
#include <ostream>
#include <vector>

#include "audit_log.h"
#include "inventory.h"
#include "plans.h"

// One remote call on many devices at once: a row per device, then a
// summary of the outcomes.
namespace marvox::client {

struct FleetRun {
  std::size_t parallel = 32;
  std::chrono::milliseconds timeout{0};  // the deadline of each device's exchange; none when zero
  bool json = false;                     // a JSON object per device per line
  bool trace = false;                    // each device's request and reply bytes on err
  bool dryRun = false;                   // the call and its request per device, and nothing sent
  AuditLog* audit = nullptr;             // where calls that change a device are recorded
  std::string via = "fleet";             // who made them, as the audit log says
};

// Gives marvoxctl's exit status: 3 when any device could not be reached or
// failed the conversation, or a call could not be recorded in the audit
// log, else 1 when any answered a negative outcome, else 0.
int RunFleet(const Plan& plan, const std::vector<InventoryDevice>& devices, const FleetRun& run, std::ostream& out,
             std::ostream& err);

}  // namespace marvox::client
