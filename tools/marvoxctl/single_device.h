#pragma once
#include <chrono>
#include <ostream>
#include <string>

#include "fleet/audit_log.h"
#include "fleet/inventory.h"
#include "marvox/host/service_token.h"
#include "plans.h"

// One remote call on the one device that --host, --port and --token-file
// name, asked as the fleet asks each of its devices (AskAudited), printed as
// marvoxctl prints the answer of one device.
namespace marvox::client {

struct SingleDeviceRun {
  InventoryDevice device;  // its name is the one the audit log records
  host::TokenFile token;
  std::chrono::milliseconds timeout{0};  // the deadline of the whole exchange; none when zero
  bool json = false;
  bool trace = false;
  AuditLog* audit = nullptr;  // where a call that changes the device is recorded, if anywhere
  std::string via;            // who made it, as the audit log says
};

// Gives marvoxctl's exit status: 0 done, 1 a negative outcome, 3 when the
// conversation failed or the change could not be recorded. The JSON of a
// failure carries the fleet's status word ("unreachable", "token refused",
// "failed"), so that a program can tell a device that is not there.
int RunSingleDevice(const Plan& plan, const SingleDeviceRun& run, std::ostream& out, std::ostream& err);

}  // namespace marvox::client
