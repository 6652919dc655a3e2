#pragma once
#include <filesystem>
#include <memory>

#include "bench_runner.h"
#include "simulated_fleet.h"

// ansible-playbook over the panels of a simulated fleet, through the
// collection marvox.remote as the build assembled it, beside marvoxctl's
// fleet commands of the same work: a profile value set and device info read
// on every panel.
namespace marvox::bench {

// Whether ansible-core is installed, which the cases need.
bool HasAnsible();

// A task per panel (profile_value, device_info; 32 forks) beside the two
// fleet commands.
Contenders AnsiblePerPanel(std::shared_ptr<testing::SimulatedFleet> fleet, const std::filesystem::path& folder);

// The same work as two run_once fleet_command tasks, beside the two fleet
// commands plus what Ansible costs for one task (a playbook of one
// run_once `command: "true"`), and beside that playbook alone.
Contenders AnsibleFleetCommand(std::shared_ptr<testing::SimulatedFleet> fleet, const std::filesystem::path& folder);

}  // namespace marvox::bench
