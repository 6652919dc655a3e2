#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "http_client.h"
#include "marvox/host_platform/host_processes.h"
#include "service_process.h"
#include "simulated_fleet.h"
#include "file_text.h"
#include "stand_in_runtime.h"
#include "test_device.h"

// The dashboard's tests run marvoxctl dashboard as a program of its own, over
// panels with their own services.
namespace marvox::testing {

// The marvoxctl that serves the dashboard: this build's, or on Linux, with
// MARVOX_DASHBOARD_BUILD=windows-under-wine, the Windows build's under Wine
// over this build's panels.
struct DashboardProgram {
  ProgramStart start;
  // How the program names a path of this machine.
  std::function<std::string(const std::filesystem::path&)> pathForProgram;
  bool underWine = false;
};

// The program chosen; nothing when it is the Windows build's and that build
// has not been made.
std::optional<DashboardProgram> ChosenDashboardProgram();

// The program started with these arguments, its standard output and error
// appended to output.
std::unique_ptr<platform::HostProcess> StartDashboardProgram(const DashboardProgram& program,
                                                             const std::vector<std::string>& arguments,
                                                             const std::filesystem::path& output);

// marvoxctl dashboard on a free loopback port, with the options given.
class DashboardProcess {
public:
  DashboardProcess(const DashboardProgram& program, const std::filesystem::path& folder,
                   const std::filesystem::path& inventory, std::vector<std::string> options);

  const std::string& url() const { return url_; }
  const std::string& authority() const { return authority_; }
  const std::string& key() const { return key_; }
  std::uint16_t port() const { return port_; }
  std::string Output() const { return FileText(output_); }
  platform::HostProcess& process() { return *process_; }

  std::optional<HttpAnswer> Get(const std::string& path, const HttpHeaders& headers = {});
  std::optional<HttpAnswer> Post(const std::string& path, const std::string& body, HttpHeaders headers = {},
                                 const char* type = "application/json");
  HttpHeaders Keyed() const { return {{"X-Dashboard-Key", key_}}; }

  // What /api/devices gives, expected to answer.
  nlohmann::json Devices();
  // The answer of a command, expected with that status.
  nlohmann::json Command(const nlohmann::json& command, int expectedStatus = 200);

private:
  std::filesystem::path output_;
  std::unique_ptr<platform::HostProcess> process_;
  std::string url_, authority_, key_;
  std::uint16_t port_ = 0;
};

// Two panels and an address where nothing listens ("ghost"), and the
// dashboard over them once started.
class DashboardTest : public DeviceTest {
protected:
  void SetUp() override;
  void TearDown() override;

  DashboardProcess& Start(std::vector<std::string> options = {});
  std::filesystem::path AuditLog() const { return folder_ / "audit.log"; }
  bool underWine() const { return program_.underWine; }

  DashboardProgram program_;
  std::filesystem::path folder_;
  std::unique_ptr<SimulatedFleet> fleet_;
  std::unique_ptr<DashboardProcess> dashboard_;
};

}  // namespace marvox::testing
