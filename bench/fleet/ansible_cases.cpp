#include "ansible_cases.h"

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include "fleet_programs.h"
#include "marvox/host_platform/host_modules.h"

namespace marvox::bench {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPlaybook = "/usr/bin/ansible-playbook";

// Every run writes a value that the panels do not hold yet, so that the
// modules, which write only on a difference, do the fleet commands' work.
std::string NextRound() {
  static std::atomic<int> round = 0;
  return std::to_string(++round);
}

// What the runs share: the controller's own home folder, the inventory
// plugin's file over the fleet's inventory, the collection and marvoxctl.
struct Controller {
  std::shared_ptr<testing::SimulatedFleet> fleet;
  fs::path folder, inventory;

  Controller(std::shared_ptr<testing::SimulatedFleet> panels, const fs::path& benchFolder)
      : fleet(std::move(panels)), folder(benchFolder / "ansible"), inventory(folder / "plant.marvox.yml") {
    fs::create_directories(folder / "home");
    std::ofstream(inventory) << "plugin: marvox.remote.devices\ndevices_file: " << fleet->Inventory().string() << "\n";
  }

  void Playbook(const std::string& playbook, const std::vector<std::string>& options) const {
    std::vector<std::string> words = {
        "HOME=" + (folder / "home").string(),
        "PATH=" + platform::ThisProgramFolder().string() + ":/usr/bin:/bin",
        "ANSIBLE_COLLECTIONS_PATH=" MARVOX_COLLECTIONS_ROOT,
        "MARVOX_AUDIT_LOG=" + (folder / "audit.log").string(),
        kPlaybook, "-i", inventory.string(), "--forks", "32", (fs::path(MARVOX_BENCH_PLAYBOOKS) / playbook).string()};
    words.insert(words.end(), options.begin(), options.end());
    RunToEnd("/usr/bin/env", words, 0, folder / (playbook + ".out"));
  }

  void FleetCommands(const std::string& round) const {
    const auto inventoryFile = fleet->Inventory().string();
    RunToEnd(Marvoxctl(), {"--devices", inventoryFile, "--audit-log", (folder / "audit.log").string(), "--on", "all",
                           "profile", "set", "\\bench.ini", "Bench", "Round", round}, 0);
    RunToEnd(Marvoxctl(), {"--devices", inventoryFile, "--on", "all", "device", "info"}, 0);
  }
};

// Each playbook runs for seconds: a few rounds give steady medians.
constexpr std::size_t kRounds = 5;

}  // namespace

bool HasAnsible() { return fs::exists(kPlaybook); }

Contenders AnsiblePerPanel(std::shared_ptr<testing::SimulatedFleet> fleet, const fs::path& folder) {
  const auto controller = std::make_shared<Controller>(std::move(fleet), folder);
  Contenders contenders{
      {"a task per panel", [controller] { controller->Playbook("per_panel.yml", {"-e", "round=" + NextRound()}); }},
      {{"marvoxctl --on all", [controller] { controller->FleetCommands(NextRound()); }}}};
  contenders.rounds = kRounds;
  return contenders;
}

Contenders AnsibleFleetCommand(std::shared_ptr<testing::SimulatedFleet> fleet, const fs::path& folder) {
  const auto controller = std::make_shared<Controller>(std::move(fleet), folder);
  const auto oneTask = [controller] { controller->Playbook("one_task.yml", {}); };
  Contenders contenders{
      {"fleet_command tasks",
       [controller] {
         controller->Playbook("fleet_command.yml",
                              {"-e", "round=" + NextRound(), "-e", "devices_file=" + controller->fleet->Inventory().string()});
       }},
      {{"marvoxctl --on all + one Ansible task",
        [controller, oneTask] {
          controller->FleetCommands(NextRound());
          oneTask();
        }},
       {"one Ansible task", oneTask}}};
  contenders.rounds = kRounds;
  return contenders;
}

}  // namespace marvox::bench
