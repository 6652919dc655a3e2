#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>

#include "service_fixture.h"

namespace marvox {
namespace {

using protocol::Bytes;
using protocol::ErrorCode;
using namespace std::chrono_literals;

class ServiceLogTest : public testing::ServiceTest {
protected:
  // A call that runs and answers, one the service refuses, and a client
  // without the token.
  void CallRefuseAndTurnAway() {
    auto client = Authenticated();
    ASSERT_EQ(client->Call("CeGetDLLVersion"), (Bytes{10, 0, 0, 0}));
    client->Send(protocol::EncodeCall("CeFormatDisk", {}));
    ASSERT_EQ(testing::ErrorOf(client->Read()), ErrorCode::UnknownCall);
    ASSERT_FALSE(service().Connect()->Hello(std::string(64, '0')));
  }
};

TEST_F(ServiceLogTest, ErrorsLevelLeavesOutOnlyTheCallsThatAnswered) {
  ASSERT_TRUE(StartService({"--log", "errors"}).started());
  CallRefuseAndTurnAway();
  const auto log = service().Log();
  EXPECT_EQ(log.find("call CeGetDLLVersion: request"), std::string::npos) << log;
  for (const char* kept : {"listening on 127.0.0.1", "authenticated", "refused the call CeFormatDisk",
                           "the token was refused"}) {
    EXPECT_NE(log.find(kept), std::string::npos) << kept << " is missing from:\n" << log;
  }
}

TEST_F(ServiceLogTest, CallsLevelIsTheDefault) {
  ASSERT_TRUE(StartService().started());
  CallRefuseAndTurnAway();
  EXPECT_NE(service().Log().find("call CeGetDLLVersion: request 0 bytes, reply 4 bytes"), std::string::npos)
      << service().Log();
}

TEST_F(ServiceLogTest, UnknownLevelIsAUsageError) {
  const auto folder = HostPath(ScratchPath(u"service"));
  std::filesystem::create_directories(folder);
  auto process = platform::HostProcess::Start(testing::ThisServiceBuild().program,
                                              {"serve", "--port", "0", "--log", "warnings"}, folder / "log");
  ASSERT_TRUE(process);
  const auto status = process->WaitForExit(20s);
  if (!status) process->Kill();
  EXPECT_EQ(status, 2);
}

// Lines of calls that end at the same moment on many connections never run
// into one another.
TEST_F(ServiceLogTest, LinesStayWholeWhenCallsRunAtOnce) {
  constexpr int kClients = 8, kCalls = 150;
  ASSERT_TRUE(StartService().started());
  std::vector<std::thread> clients;
  std::atomic<int> answered = 0;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&] {
      auto client = service().Connect();
      if (!client->Hello(service().token())) return;
      for (int call = 0; call < kCalls; ++call) answered += client->Call("CeGetDLLVersion") == Bytes{10, 0, 0, 0};
    });
  }
  for (auto& client : clients) client.join();
  ASSERT_EQ(answered, kClients * kCalls);
  std::istringstream log(service().Log());
  const std::regex whole(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ marvox-device: .*[^ ])");
  int callLines = 0;
  for (std::string line; std::getline(log, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    EXPECT_TRUE(std::regex_match(line, whole)) << line;
    callLines += line.find("] call CeGetDLLVersion: request 0 bytes, reply 4 bytes, ") != std::string::npos;
  }
  EXPECT_EQ(callLines, kClients * kCalls);
}

}  // namespace
}  // namespace marvox
