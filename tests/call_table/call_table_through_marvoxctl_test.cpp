#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "bytes.h"
#include "call_table.h"
#include "client_runs.h"
#include "service_fixture.h"

namespace marvox {
namespace {

// The shared table of remote calls made by marvoxctl through the device
// service, inside TLS, each call a connection of its own as a user makes it.
class CallTableThroughMarvoxctlTest : public testing::ServiceTest {};

TEST_F(CallTableThroughMarvoxctlTest, EveryCallGivesItsReply) {
  MARVOX_SIMULATED_DEVICE_ONLY("on Windows the table goes through rapi.dll, the desktop tools' way");
  ASSERT_TRUE(StartService().started());
  const auto calls =
      calltable::ReadCallTable(calltable::CallTableBesideProgram(), ScratchPath(u""), calltable::Device::Simulated);
  for (const auto& call : calls) {
    const auto run = testing::RunClient(service(), {"--json", "raw", call.call, tools::FormatHex(call.request)});
    ASSERT_EQ(run.status, client::kExitDone) << call.name << ": " << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out)["reply"], tools::FormatHex(call.reply)) << call.name;
  }
  EXPECT_EQ(calls.size(), 20u);
}

}  // namespace
}  // namespace marvox
