#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "http_client.h"
#include "marvox/host_platform/host_processes.h"
#include "simulated_fleet.h"
#include "stand_in_runtime.h"
#include "test_device.h"

// The dashboard's tests run marvoxctl dashboard as a program of its own, over
// panels with their own services.
namespace marvox::testing {

std::string FileText(const std::filesystem::path& file);

// marvoxctl dashboard on a free loopback port, with the options given.
class DashboardProcess {
public:
  DashboardProcess(const std::filesystem::path& folder, const std::filesystem::path& inventory,
                   std::vector<std::string> options);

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

  std::filesystem::path folder_;
  std::unique_ptr<SimulatedFleet> fleet_;
  std::unique_ptr<DashboardProcess> dashboard_;
};

}  // namespace marvox::testing
