// marvox-fleet-fixture FOLDER PANELS [UNREACHABLE-NAME...]: the panels of a
// SimulatedFleet for scripts (the dashboard's browser test and screenshot).
// Prints one line of JSON (the inventory, each panel's name, port and
// runtime journal) and keeps the panels until its standard input closes.
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "simulated_fleet.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: marvox-fleet-fixture FOLDER PANELS [UNREACHABLE-NAME...]\n";
    return 2;
  }
  try {
    marvox::testing::SimulatedFleet fleet(argv[1], std::stoul(argv[2]));
    for (int i = 3; i < argc; ++i) fleet.AddUnreachable(argv[i]);
    auto panels = nlohmann::json::array();
    for (std::size_t panel = 0; panel < fleet.size(); ++panel) {
      panels.push_back({{"name", fleet.Name(panel)},
                        {"port", fleet.Service(panel).port()},
                        {"journal", fleet.RuntimeJournal(panel).string()}});
    }
    std::cout << nlohmann::json{{"inventory", fleet.Inventory().string()}, {"panels", panels}}.dump() << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
    }
    return 0;
  } catch (const std::exception& failure) {
    std::cerr << "marvox-fleet-fixture: " << failure.what() << "\n";
    return 1;
  }
}
