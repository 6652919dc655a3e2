#include "dashboard_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "marvox/host_platform/host_modules.h"

namespace marvox::testing {

namespace fs = std::filesystem;

std::string FileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

DashboardProcess::DashboardProcess(const fs::path& folder, const fs::path& inventory, std::vector<std::string> options) {
  output_ = folder / "dashboard.out";
  std::vector<std::string> arguments = {"--devices", inventory.string(), "--audit-log", (folder / "audit.log").string(),
                                        "dashboard", "--listen", "127.0.0.1:0"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  process_ = platform::HostProcess::Start(platform::ThisProgramFolder() / "marvoxctl", arguments, output_);
  EXPECT_TRUE(process_);
  EXPECT_TRUE(Eventually([&] { return FileText(output_).find('\n') != std::string::npos; })) << FileText(output_);
  url_ = FileText(output_).substr(0, FileText(output_).find('\n'));
  const auto start = url_.find("//") + 2;
  authority_ = url_.substr(start, url_.find('/', start) - start);
  key_ = url_.substr(url_.find("key=") + 4);
  port_ = static_cast<std::uint16_t>(std::stoi(authority_.substr(authority_.find(':') + 1)));
}

std::optional<HttpAnswer> DashboardProcess::Get(const std::string& path, const HttpHeaders& headers) {
  return HttpExchange(port_, "GET", path, headers);
}

std::optional<HttpAnswer> DashboardProcess::Post(const std::string& path, const std::string& body, HttpHeaders headers,
                                                 const char* type) {
  headers.emplace_back("Content-Type", type);
  return HttpExchange(port_, "POST", path, headers, body);
}

nlohmann::json DashboardProcess::Devices() {
  const auto result = Get("/api/devices", Keyed());
  EXPECT_TRUE(result && result->status == 200) << Output();
  return result ? nlohmann::json::parse(result->body)["devices"] : nlohmann::json();
}

nlohmann::json DashboardProcess::Command(const nlohmann::json& command, int expectedStatus) {
  const auto result = Post("/api/command", command.dump(), Keyed());
  EXPECT_TRUE(result) << Output();
  if (!result) return {};
  EXPECT_EQ(result->status, expectedStatus) << result->body;
  return nlohmann::json::parse(result->body);
}

void DashboardTest::SetUp() {
  DeviceTest::SetUp();
  folder_ = HostPath(ScratchPath(u"dashboard"));
  fleet_ = std::make_unique<SimulatedFleet>(folder_ / "fleet", 2);
  fleet_->AddUnreachable("ghost");
}

void DashboardTest::TearDown() {
  dashboard_.reset();
  fleet_.reset();
  DeviceTest::TearDown();
}

DashboardProcess& DashboardTest::Start(std::vector<std::string> options) {
  dashboard_ = std::make_unique<DashboardProcess>(folder_, fleet_->Inventory(), std::move(options));
  return *dashboard_;
}

}  // namespace marvox::testing
