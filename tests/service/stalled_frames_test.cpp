#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "marvox/platform/host_processes.h"

#include "service_fixture.h"

namespace marvox {
namespace {

using namespace std::chrono_literals;

constexpr int kStalledClients = 60;
constexpr std::uint64_t kMegabyte = 1'000'000;

class StalledFramesTest : public testing::ServiceTest {
protected:
  std::uint64_t Resident() {
    const auto bytes = platform::ResidentBytes(service().process().Id());
    EXPECT_TRUE(bytes) << "the system does not tell the service's resident memory";
    return bytes.value_or(0);
  }
};

// Clients with the token that announce a frame of the largest size and
// stall a few bytes into it cost the service what has arrived, not what was
// announced.
TEST_F(StalledFramesTest, HoldOnlyTheBytesThatArrived) {
  ASSERT_TRUE(StartService().started());
  ExpectServiceAnswers();
  const auto before = Resident();
  auto call = testing::FrameHeader(protocol::kDefaultMaxFrame);
  const auto start = protocol::EncodeCall("CeGetDLLVersion", protocol::Bytes(100, 0xAB));
  call.insert(call.end(), start.begin() + protocol::kHeaderBytes, start.end());
  std::vector<std::unique_ptr<testing::FrameSocket>> stalled;
  for (int i = 0; i < kStalledClients; ++i) {
    stalled.push_back(Authenticated());
    stalled.back()->Send(call);
  }
  ExpectServiceAnswers();
  // The service takes the frames' beginnings as they come: its memory is
  // looked at for a while after they were sent.
  std::uint64_t peak = 0;
  for (int look = 0; look < 5; ++look) {
    std::this_thread::sleep_for(100ms);
    peak = std::max(peak, Resident());
  }
  EXPECT_LT(peak - std::min(peak, before), 10 * kMegabyte) << "resident before: " << before << " bytes";
  // Under Wine, Wine's own libraries take more than the limit.
  if (testing::OnSimulatedDevice()) EXPECT_LT(peak, 20 * kMegabyte);
}

}  // namespace
}  // namespace marvox
