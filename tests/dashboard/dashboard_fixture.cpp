#include "dashboard_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace marvox::testing {

namespace fs = std::filesystem;

std::optional<DashboardProgram> ChosenDashboardProgram() {
  const char* chosen = std::getenv("MARVOX_DASHBOARD_BUILD");
  if (!chosen || std::string_view(chosen) != "windows-under-wine") {
    const auto build = ThisServiceBuild();
    return DashboardProgram{build.start("marvoxctl"), build.pathForService, false};
  }
  const auto build = WineServiceBuild();
  if (!build || !fs::exists(build->executable("marvoxctl"))) return std::nullopt;
  return DashboardProgram{build->start("marvoxctl"), build->pathForService, true};
}

std::unique_ptr<platform::HostProcess> StartDashboardProgram(const DashboardProgram& program,
                                                             const std::vector<std::string>& arguments,
                                                             const fs::path& output) {
  auto words = program.start.words;
  words.insert(words.end(), arguments.begin(), arguments.end());
  return platform::HostProcess::Start(program.start.file, words, output);
}

DashboardProcess::DashboardProcess(const DashboardProgram& program, const fs::path& folder, const fs::path& inventory,
                                   std::vector<std::string> options) {
  output_ = folder / "dashboard.out";
  std::vector<std::string> arguments = {"--devices", program.pathForProgram(inventory), "--audit-log",
                                        program.pathForProgram(folder / "audit.log"), "dashboard", "--listen",
                                        "127.0.0.1:0"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  process_ = StartDashboardProgram(program, arguments, output_);
  EXPECT_TRUE(process_);
  // Its address is the first line of its standard output; Wine may have
  // said something on standard error before, into the same file, and a
  // Windows program's lines end in CR LF.
  const auto printed = [&] {
    const auto text = FileText(output_);
    const auto begin = text.find("http://");
    const auto end = text.find_first_of("\r\n", begin);
    return begin == std::string::npos || end == std::string::npos ? std::string() : text.substr(begin, end - begin);
  };
  EXPECT_TRUE(Eventually([&] { return !printed().empty(); })) << FileText(output_);
  url_ = printed();
  if (url_.empty()) return;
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
  const auto program = ChosenDashboardProgram();
  if (!program) GTEST_SKIP() << "the Windows build's marvoxctl.exe has not been made (cmake --build --preset windows)";
  program_ = *program;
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
  dashboard_ = std::make_unique<DashboardProcess>(program_, folder_, fleet_->Inventory(), std::move(options));
  return *dashboard_;
}

}  // namespace marvox::testing
