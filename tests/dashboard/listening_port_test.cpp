// The dashboard's port is its own: no second dashboard, nor any socket of
// the same user, can share it and take requests (and keys) meant for it.
#include <gtest/gtest.h>

#include <asio.hpp>

#include "commands.h"
#include "dashboard_fixture.h"

namespace marvox {
namespace {

using testing::DashboardTest;

TEST_F(DashboardTest, ASecondDashboardOnItsPortFailsSayingWhy) {
  auto& first = Start();
  const auto output = folder_ / "second.out";
  const auto second = testing::StartDashboardProgram(
      program_, {"--devices", program_.pathForProgram(fleet_->Inventory()), "dashboard", "--listen", first.authority()},
      output);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->WaitForExit(std::chrono::seconds(20)), client::kExitConnection) << testing::FileText(output);
  // In the system's words: Windows has its own, in the user's language
  // (Wine has none for it).
  const bool linuxWords = testing::OnSimulatedDevice() && !underWine();
  const auto said = testing::FileText(output);
  EXPECT_NE(said.find("cannot listen on " + first.authority() + ": " + (linuxWords ? "Address already in use" : "")),
            std::string::npos)
      << said;
  const auto page = first.Get("/dashboard.css?key=" + first.key());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
}

TEST_F(DashboardTest, NoSocketThatAsksToShareThePortGetsIt) {
  auto& dashboard = Start();
  asio::io_context io;
  asio::ip::tcp::acceptor sharer(io);
  sharer.open(asio::ip::tcp::v4());
  // On Windows the address's reuse is what shares a port.
  sharer.set_option(asio::ip::tcp::acceptor::reuse_address(true));
#ifdef SO_REUSEPORT
  sharer.set_option(asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>(true));
#endif
  asio::error_code error;
  sharer.bind({asio::ip::address_v4::loopback(), dashboard.port()}, error);
  // Windows refuses the reuse itself next to a socket bound for its exclusive use.
  EXPECT_EQ(error, testing::OnSimulatedDevice() ? asio::error::address_in_use : asio::error::access_denied)
      << error.message();
}

}  // namespace
}  // namespace marvox
