#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "dashboard/listen_address.h"
#include "fleet/audit_log.h"
#include "fleet/inventory.h"

// marvoxctl dashboard: the inventory's devices as a local web page.
namespace marvox::client {

struct DashboardOptions {
  std::string listen = "127.0.0.1:9880";
  bool insecureListen = false;  // an address that is not loopback
  bool allowActions = false;    // buttons and writes; else the page only reads
  double keepSeconds = 4;       // how long a device's answers serve every open page
};

// The dashboard's calls always end: a longer timeout, or none, is this.
inline constexpr std::chrono::milliseconds kDashboardMaxTimeout{30000};

struct DashboardRun {
  std::size_t parallel = 32;            // devices asked at once
  std::chrono::milliseconds timeout{0};  // the deadline of each exchange with a device; zero or more: kDashboardMaxTimeout
  AuditLog* audit = nullptr;             // set when actions are allowed
};

// Serves on the address (of options.listen) until interrupted (Ctrl+C,
// SIGTERM, on Windows Ctrl+Break) or until the user's session ends; the
// first line on out is the page's address with its key. Gives marvoxctl's
// exit status.
int RunDashboard(const DashboardOptions& options, const ListenAddress& address,
                 const std::vector<InventoryDevice>& devices, DashboardRun run, std::ostream& out,
                 std::ostream& err);

// The title under which the dashboard on port watches for the end of the
// user's session, which tells it from other programs of the session.
std::u16string DashboardSessionTitle(std::uint16_t port);

}  // namespace marvox::client
