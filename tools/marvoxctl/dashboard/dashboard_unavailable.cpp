// The build without an HTTP server library (the Windows one: Debian ships
// cpp-httplib compiled for Linux only) has the subcommand, which says so.
#include "commands.h"
#include "dashboard/dashboard.h"

namespace marvox::client {

int RunDashboard(const DashboardOptions&, const std::vector<InventoryDevice>&, const DashboardRun&, std::ostream&,
                 std::ostream& err) {
  err << "marvoxctl: this build has no dashboard (it is made without an HTTP server library); run the dashboard of "
         "the Linux build, which reaches these devices just as well\n";
  return kExitUsage;
}

}  // namespace marvox::client
