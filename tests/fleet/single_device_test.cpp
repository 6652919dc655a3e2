// What a controller such as Ansible needs of marvoxctl for one device: its
// changes recorded in the audit log, a token read from standard input, and
// the fleet's status word in a failure's JSON.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "audit_records.h"
#include "certificate_pin.h"
#include "commands.h"
#include "marvox/host/service_token.h"
#include "pins.h"
#include "refused_port.h"
#include "simulated_fleet.h"
#include "test_device.h"
#include "file_text.h"

namespace marvox {
namespace {

namespace fs = std::filesystem;
using client::kExitConnection;
using client::kExitDone;

struct ClientRun {
  int status = -1;
  std::string out, err;
};

// One panel with its service, a port where nothing answers, a token that
// the service does not know.
class SingleDeviceTest : public testing::DeviceTest {
protected:
  void SetUp() override {
    DeviceTest::SetUp();
    fleet_ = std::make_unique<testing::SimulatedFleet>(HostPath(ScratchPath(u"fleet")), 1);
    auditLog_ = HostPath(ScratchPath(u"audit.log"));
  }
  void TearDown() override {
    fleet_.reset();
    DeviceTest::TearDown();
  }

  std::string Port() const { return std::to_string(fleet_->Service(0).port()); }
  fs::path TokenFile() const { return fleet_->Service(0).tokenFile(); }

  static ClientRun Marvoxctl(const std::vector<std::string>& arguments, const std::string& input = {}) {
    std::istringstream in(input);
    std::ostringstream out, err;
    const int status = client::RunMarvoxctl(arguments, in, out, err);
    return {status, out.str(), err.str()};
  }

  std::vector<nlohmann::json> AuditRecords() const { return testing::ReadAuditRecords(auditLog_); }

  std::unique_ptr<testing::SimulatedFleet> fleet_;
  fs::path auditLog_;
};

TEST_F(SingleDeviceTest, ChangesAreAuditedWhenAskedAndReadsNever) {
  const std::vector<std::string> device = {"--port", Port(), "--token-file", TokenFile().string()};
  const auto with = [&](std::vector<std::string> words) {
    words.insert(words.begin(), device.begin(), device.end());
    return words;
  };
  const auto set = Marvoxctl(with({"--audit-log", auditLog_.string(), "--audit-via", "ansible", "--audit-device",
                                   "panel-01", "registry", "set", "HKLM", "Software\\Marvox", "Greeting", "hello"}));
  ASSERT_EQ(set.status, kExitDone) << set.err;
  const auto get =
      Marvoxctl(with({"--audit-log", auditLog_.string(), "registry", "get", "HKLM", "Software\\Marvox", "Greeting"}));
  ASSERT_EQ(get.status, kExitDone) << get.err;
  const auto unaudited = Marvoxctl(with({"registry", "set", "HKLM", "Software\\Marvox", "Greeting", "again"}));
  ASSERT_EQ(unaudited.status, kExitDone) << unaudited.err;

  // The intent, then the outcome of the one change.
  const auto records = AuditRecords();
  ASSERT_EQ(records.size(), 2u) << testing::FileText(auditLog_);
  const auto& intent = records[0];
  const auto& outcome = records[1];
  EXPECT_EQ((intent["phase"], outcome["phase"]), (nlohmann::json("intent"), nlohmann::json("outcome")));
  EXPECT_EQ(intent["id"], outcome["id"]);
  for (const auto& record : records) {
    EXPECT_EQ(record["via"], "ansible");
    EXPECT_EQ(record["device"], "panel-01");
    EXPECT_EQ(record["address"], "127.0.0.1:" + Port());
    EXPECT_EQ(record["call"], "CeSetRegValue");
  }
  EXPECT_EQ(intent["fields"]["data"], "hello");
  EXPECT_EQ(outcome["outcome"], "done");
}

TEST_F(SingleDeviceTest, AnAuditedDeviceIsNamedByItsAddressUnlessNamed) {
  const auto set = Marvoxctl({"--port", Port(), "--token-file", TokenFile().string(), "--audit-log",
                              auditLog_.string(), "profile", "set", "\\panel.ini", "Display", "Brightness", "80"});
  ASSERT_EQ(set.status, kExitDone) << set.err;
  const auto records = AuditRecords();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back()["device"], "127.0.0.1:" + Port());
  EXPECT_EQ(records.back()["via"], "marvoxctl");
}

struct TokenInput {
  const char* name;
  // Standard input; FILE: the token file's contents, FILE-LINE: its first line alone, OTHER-TOKEN: its
  // contents with another token.
  std::string input;
  int status;
  const char* said;   // on standard error
};

class TokenFromInputTest : public SingleDeviceTest, public ::testing::WithParamInterface<TokenInput> {};

TEST_P(TokenFromInputTest, TokenFileDashIsReadFromStandardInput) {
  auto input = GetParam().input;
  if (input.starts_with("FILE") || input == "OTHER-TOKEN") input = testing::FileText(TokenFile());
  if (GetParam().input == "FILE-LINE") input = input.substr(0, input.find('\n'));
  if (GetParam().input == "OTHER-TOKEN") input = std::string(64, 'a') + input.substr(input.find('\n'));
  const auto run = Marvoxctl({"--port", Port(), "--token-file", "-", "device", "version"}, input);
  EXPECT_EQ(run.status, GetParam().status) << run.err;
  EXPECT_NE(run.err.find(GetParam().said), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, TokenFromInputTest,
    ::testing::ValuesIn(std::vector<TokenInput>{
        {"TheTokenFilesContents", "FILE", kExitDone, ""},
        // The pin comes with the token, in the token file's second line.
        {"TheTokenAlone", "FILE-LINE", kExitConnection,
         "standard input holds no line that pins the service's certificate"},
        {"Nothing", "", kExitConnection, "standard input does not hold a token of 64 hex digits"},
        {"AnotherToken", "OTHER-TOKEN", kExitConnection, "the token was refused"},
    }),
    [](const auto& info) { return info.param.name; });

struct FailureStatus {
  const char* name;
  bool reachable;     // the panel's port, else one where nothing answers
  // The panel's token file, else a fresh token beside the panel's pin, or
  // the panel's token beside another pin.
  enum { Own, Fresh, OtherPin } token;
  const char* status;
};

class FailureStatusTest : public SingleDeviceTest, public ::testing::WithParamInterface<FailureStatus> {};

TEST_P(FailureStatusTest, JsonOfAFailureCarriesTheFleetsStatusWord) {
  auto tokenFile = TokenFile();
  const auto& service = fleet_->Service(0);
  if (GetParam().token != FailureStatus::Own) {
    tokenFile = HostPath(ScratchPath(u"stranger.token"));
    ASSERT_TRUE(GetParam().token == FailureStatus::Fresh
                    ? pairing::WriteTokenFile(tokenFile, *host::FreshToken(), service.pin())
                    : pairing::WriteTokenFile(tokenFile, service.token(), testing::OffByTheLastDigit(service.pin())));
  }
  const testing::RefusedPort nothingThere;
  const auto port = GetParam().reachable ? Port() : std::to_string(nothingThere.port());
  const auto run = Marvoxctl({"--json", "--port", port, "--token-file", tokenFile.string(), "runtime", "status"});
  EXPECT_EQ(run.status, kExitConnection) << run.err;
  const auto json = nlohmann::json::parse(run.out);
  EXPECT_EQ(json["outcome"], "failed");
  EXPECT_EQ(json["status"], GetParam().status);
  EXPECT_FALSE(json["message"].get<std::string>().empty());
}

INSTANTIATE_TEST_SUITE_P(Failures, FailureStatusTest,
                         ::testing::ValuesIn(std::vector<FailureStatus>{
                             {"NoServiceThere", false, FailureStatus::Own, "unreachable"},
                             {"TokenRefused", true, FailureStatus::Fresh, "token refused"},
                             {"AnotherCertificate", true, FailureStatus::OtherPin, "wrong-panel"},
                         }),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace marvox
