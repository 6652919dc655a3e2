#include <gtest/gtest.h>

#include "marvox/host_platform/host_modules.h"

#include "service_fixture.h"

namespace marvox {
namespace {

using protocol::Bytes;
using protocol::ErrorCode;

// The service hosting a module that breaks the call contract (see
// tests/host/faulty_module.cpp), one way per call.
class BrokenModuleTest : public testing::ServiceTest {
protected:
  void SetUp() override {
    ServiceTest::SetUp();
    if (!testing::OnSimulatedDevice()) GTEST_SKIP() << "only the simulated device's local heap keeps track of its blocks";
  }

  bool StartBroken(std::vector<std::string> arguments = {}) {
    auto build = testing::ThisServiceBuild();
    build.prefix = {"--module",
                    (platform::ThisProgramFolder() / platform::SharedLibraryFileName("marvox_faulty_module")).string()};
    return StartService(std::move(arguments), build).started();
  }
};

TEST_F(BrokenModuleTest, ReplySmallerThanItsStatedSizeIsWithheld) {
  ASSERT_TRUE(StartBroken());
  auto client = Authenticated();
  client->Send(protocol::EncodeCall("CeGetProcessor", {}));
  const auto answer = client->Read();
  ASSERT_TRUE(answer);
  EXPECT_EQ(testing::ErrorOf(answer), ErrorCode::ContractBroken) << "frame of kind " << int(answer->kind);
  EXPECT_NE(service().Log().find("CONTRACT BREACH in CeGetProcessor: the reply block holds 3 bytes, but the reply "
                                 "size says 5"),
            std::string::npos)
      << service().Log();
  // The call's frame was sound: the connection goes on.
  EXPECT_EQ(client->Call("CeGetDLLVersion"), (Bytes{10, 0, 0, 0}));
}

TEST_F(BrokenModuleTest, OtherBreachesAreLoggedAndTheReplySent) {
  ASSERT_TRUE(StartBroken());
  auto client = Authenticated();
  EXPECT_EQ(client->Call("CeStartRuntime", Bytes{0x5C, 0}), (Bytes{0}));
  EXPECT_NE(service().Log().find("CONTRACT BREACH in CeStartRuntime: the request block was not released"),
            std::string::npos)
      << service().Log();
}

// A call that broke the contract did not simply run and answer.
TEST_F(BrokenModuleTest, ErrorsLevelKeepsTheCallAndItsBreach) {
  ASSERT_TRUE(StartBroken({"--log", "errors"}));
  auto client = Authenticated();
  ASSERT_EQ(client->Call("CeGetDLLVersion"), (Bytes{10, 0, 0, 0}));
  ASSERT_EQ(client->Call("CeStartRuntime", Bytes{0x5C, 0}), (Bytes{0}));
  const auto log = service().Log();
  EXPECT_EQ(log.find("call CeGetDLLVersion"), std::string::npos) << log;
  EXPECT_NE(log.find("call CeStartRuntime: request 2 bytes, reply 1 bytes"), std::string::npos) << log;
  EXPECT_NE(log.find("CONTRACT BREACH in CeStartRuntime"), std::string::npos) << log;
}

}  // namespace
}  // namespace marvox
