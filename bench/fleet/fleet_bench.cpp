// marvoxctl over 200 panels, each a simulated device with its own service:
// the fleet command with --parallel 32 beside what a shell loop does today
// (one marvoxctl process per panel, one after another) and beside the same
// fleet command with --parallel 1; Ansible's two routes over the same panels
// (see ansible_cases.h); and the dashboard's resident memory after 100
// refreshes that each ask every panel, beside where it was after ten.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ansible_cases.h"
#include "bench_runner.h"
#include "fleet_programs.h"
#include "marvox/host_platform/host_modules.h"
#include "marvox/host_platform/host_processes.h"
#include "http_client.h"
#include "simulated_fleet.h"

namespace marvox::bench {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPanels = 200;
// marvoxctl's exit status for runtime status when no runtime runs anywhere.
constexpr int kAllNegative = 1;

void RunMarvoxctl(const std::vector<std::string>& arguments) { RunToEnd(Marvoxctl(), arguments, kAllNegative); }

fs::path BenchFolder() { return platform::ThisProgramFolder() / "bench-fleet"; }

// Made once, for every case of the run.
std::shared_ptr<testing::SimulatedFleet> Fleet() {
  static std::shared_ptr<testing::SimulatedFleet> fleet;
  if (!fleet) {
    fs::remove_all(BenchFolder());
    fleet = std::make_shared<testing::SimulatedFleet>(BenchFolder() / "panels", kPanels);
  }
  return fleet;
}

Contenders FleetRuntimeStatus() {
  auto fleet = Fleet();
  const auto fleetCommand = [fleet](const char* parallel) {
    return [fleet, parallel] {
      RunMarvoxctl({"--devices", fleet->Inventory().string(), "--on", "all", "--parallel", parallel, "runtime", "status"});
    };
  };
  return {
      {"--parallel 32", fleetCommand("32")},
      {{"200 marvoxctl in turn",
        [fleet] {
          for (std::size_t panel = 0; panel < fleet->size(); ++panel) {
            RunMarvoxctl({"--port", std::to_string(fleet->Service(panel).port()), "--token-file",
                          fleet->Service(panel).tokenFile().string(), "runtime", "status"});
          }
        }},
       {"--parallel 1", fleetCommand("1")}},
  };
}

std::string FileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

long ResidentKilobytes(std::uint32_t process) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  throw std::runtime_error("no resident memory in /proc for the dashboard");
}

std::string Megabytes(long kilobytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(kilobytes) / 1024);
  return text;
}

// The dashboard as a program of its own, asking every panel at every refresh.
void DashboardMemory() {
  const auto fleet = Fleet();
  const auto output = BenchFolder() / "dashboard.out";
  auto dashboard = platform::HostProcess::Start(
      platform::ThisProgramFolder() / "marvoxctl",
      {"--devices", fleet->Inventory().string(), "dashboard", "--listen", "127.0.0.1:0", "--keep-answers", "0"}, output);
  if (!dashboard) throw std::runtime_error("cannot start the dashboard");
  std::string url;
  for (int tries = 0; (url = FileText(output)).find('\n') == std::string::npos; ++tries) {
    if (tries > 1000 || dashboard->WaitForExit(std::chrono::milliseconds(10))) throw std::runtime_error(url);
  }
  url = url.substr(0, url.find('\n'));
  const auto port = std::stoi(url.substr(url.rfind(':') + 1));
  testing::HttpConnection connection(static_cast<std::uint16_t>(port));
  const testing::HttpHeaders key = {{"X-Dashboard-Key", url.substr(url.find("key=") + 4)}};
  const auto refresh = [&] {
    const auto answer = connection.Exchange("GET", "/api/devices", key, {}, std::chrono::seconds(60));
    if (!answer || answer->status != 200) throw std::runtime_error("the dashboard did not refresh");
  };
  for (int i = 0; i < 10; ++i) refresh();
  const auto afterTen = ResidentKilobytes(dashboard->Id());
  for (int i = 10; i < 100; ++i) refresh();
  const auto afterHundred = ResidentKilobytes(dashboard->Id());
  PrintLine("dashboard memory, 200 panels, 100 refreshes vs 10", 100, Megabytes(afterHundred), Megabytes(afterTen),
            static_cast<double>(afterHundred) / static_cast<double>(afterTen), "memory");
}

}  // namespace
}  // namespace marvox::bench

int main(int argc, char** argv) {
  using namespace marvox::bench;
  Options options;
  if (!ParseOptions(argc, argv, options)) return 2;
  try {
    std::vector<Case> cases = {{"fleet runtime status, 200 panels", FleetRuntimeStatus}};
    if (HasAnsible()) {
      cases.push_back({"ansible, a task per panel, 200 panels", [] { return AnsiblePerPanel(Fleet(), BenchFolder()); }});
      cases.push_back({"ansible, fleet_command tasks, 200 panels",
                       [] { return AnsibleFleetCommand(Fleet(), BenchFolder()); }});
    } else {
      std::fprintf(stderr, "the ansible cases are left out: ansible-core is not installed\n");
    }
    Run(cases, options);
    if (std::string("dashboard memory").find(options.filter) != std::string::npos) DashboardMemory();
    return 0;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "benchmark failed: %s\n", failure.what());
    return 1;
  }
}
