#include <gtest/gtest.h>

#include "call_table.h"
#include "module_calls.h"
#include "test_device.h"

namespace marvox {
namespace {

// The shared table of remote calls, made one after the other on one fresh
// device through the module's entry points, as the device service makes them.
// On Windows from the system drive, as the service runs them, where the
// device path "\Windows\..." of a profile rewrite leads.
class CallTableTest : public testing::DeviceTest {
protected:
  void SetUp() override {
    DeviceTest::SetUp();
    if (!testing::OnSimulatedDevice()) std::filesystem::current_path(HostPath(ScratchPath(u"")).root_path());
  }
};

TEST_F(CallTableTest, EveryCallGivesItsReply) {
  const auto calls = calltable::ReadCallTable(
      calltable::CallTableBesideProgram(), ScratchPath(u""),
      testing::OnSimulatedDevice() ? calltable::Device::Simulated : calltable::Device::Windows);
  std::set<std::string> called;
  for (const auto& call : calls) {
    EXPECT_EQ(testing::Module().Call(call.call, call.request), call.reply) << call.name;
    called.insert(call.call);
  }
  // The table is the tour of the module: every call is in it.
  EXPECT_EQ(called.size(), kRemoteCalls.size());
}

}  // namespace
}  // namespace marvox
