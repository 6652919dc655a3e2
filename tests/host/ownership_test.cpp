#include <gtest/gtest.h>

#include <algorithm>

#include "marvox/host/remote_module.h"
#include "marvox/host_platform/host_modules.h"
#include "test_device.h"

namespace marvox {
namespace {

struct BreachCase {
  const char* call;
  bool takesRequest;
  const char* breach;  // empty: none
  // Whether nothing of the reply block may be read: there is none, or it is
  // smaller than the module says.
  bool replyWithheld = false;
};

class OwnershipTest : public testing::DeviceTest, public ::testing::WithParamInterface<BreachCase> {};

TEST_P(OwnershipTest, ServiceReportsTheBreach) {
  MARVOX_SIMULATED_DEVICE_ONLY("only the simulated device's local heap keeps track of its blocks");
  const auto module = host::RemoteModule::Load(
      platform(), platform::ThisProgramFolder() / platform::SharedLibraryFileName("marvox_faulty_module"));
  ASSERT_TRUE(module);
  const RemoteCallInfo call{GetParam().call, GetParam().takesRequest};
  const auto& ledger = *platform().heap.Ledger();
  const auto liveBefore = ledger.LiveBlockCount();
  const auto outcome = module->Invoke(call, std::vector<std::uint8_t>{1, 2, 3, 4});
  // Whatever the call did, the host leaves none of its blocks behind.
  EXPECT_EQ(ledger.LiveBlockCount(), liveBefore);
  EXPECT_EQ(outcome.replyWithheld, GetParam().replyWithheld);
  if (outcome.replyWithheld) {
    EXPECT_TRUE(outcome.reply.empty());
  }
  if (std::string(GetParam().breach).empty()) {
    EXPECT_TRUE(outcome.breaches.empty()) << outcome.breaches.front();
    return;
  }
  EXPECT_NE(std::find(outcome.breaches.begin(), outcome.breaches.end(), GetParam().breach), outcome.breaches.end())
      << "reported: " << (outcome.breaches.empty() ? "nothing" : outcome.breaches.front());
}

INSTANTIATE_TEST_SUITE_P(
    Calls, OwnershipTest,
    ::testing::ValuesIn(std::vector<BreachCase>{
        {"CeStartRuntime", true, "the request block was not released"},
        {"CeSaveRegistry", true, "a block was released that was not live (released twice?)"},
        {"CeGetRemStatus", false, "a call without a request released the block it was given"},
        {"CeStopRuntime", false, "a call without a request changed the block it was given"},
        {"CeGetProcessor", false, "the reply block holds 3 bytes, but the reply size says 5", true},
        {"CeReloadScreen", false, "the call returned 1"},
        {"CeRegisterCOM", true, "the request block was handed back as the reply"},
        {"CeGetDLLVersion", false, ""},
    }),
    [](const auto& info) { return std::string(info.param.call); });

}  // namespace
}  // namespace marvox
