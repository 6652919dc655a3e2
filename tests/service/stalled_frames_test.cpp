#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "marvox/host_platform/host_processes.h"

#include "sanitizers.h"
#include "service_fixture.h"

namespace marvox {
namespace {

using namespace std::chrono_literals;

constexpr int kStalledClients = 60;
constexpr std::uint64_t kMegabyte = 1'000'000;

class StalledFramesTest : public testing::ServiceTest {
protected:
  // The most the service held resident for a while: it takes what its
  // clients send as it comes.
  std::uint64_t PeakResident() {
    std::uint64_t peak = 0;
    for (int look = 0; look < 5; ++look) {
      std::this_thread::sleep_for(100ms);
      const auto bytes = platform::ResidentBytes(service().process().Id());
      EXPECT_TRUE(bytes) << "the system does not tell the service's resident memory";
      peak = std::max(peak, bytes.value_or(0));
    }
    return peak;
  }
};

// Clients with the token that announce a frame of the largest size and
// stall a few bytes into it cost the service what has arrived, not what was
// announced.
TEST_F(StalledFramesTest, HoldOnlyTheBytesThatArrived) {
  ASSERT_TRUE(StartService().started());
  std::vector<std::unique_ptr<testing::FrameSocket>> clients;
  for (int i = 0; i < kStalledClients; ++i) clients.push_back(Authenticated());
  ExpectServiceAnswers();
  // What the connections cost by themselves (under Wine a thread of the
  // service takes about a megabyte).
  const auto idle = PeakResident();
  auto call = testing::FrameHeader(protocol::kDefaultMaxFrame);
  const auto start = protocol::EncodeCall("CeGetDLLVersion", protocol::Bytes(100, 0xAB));
  call.insert(call.end(), start.begin() + protocol::kHeaderBytes, start.end());
  for (auto& client : clients) client->Send(call);
  ExpectServiceAnswers();
  const auto stalled = PeakResident();
  EXPECT_LT(stalled - std::min(stalled, idle), 10 * kMegabyte) << "resident with idle connections: " << idle;
  // Under Wine, Wine's own libraries take more than that, and under
  // AddressSanitizer its shadow memory.
  if (testing::OnSimulatedDevice() && !testing::kUnderAddressSanitizer) {
    EXPECT_LT(stalled, 20 * kMegabyte);
  }
}

}  // namespace
}  // namespace marvox
