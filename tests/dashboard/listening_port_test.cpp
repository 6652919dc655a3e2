// The dashboard's port is its own: no second dashboard, nor any socket of
// the same user, can share it and take requests (and keys) meant for it.
#include <gtest/gtest.h>

#include <asio.hpp>

#include "commands.h"
#include "dashboard_fixture.h"
#include "marvox/host_platform/host_modules.h"

namespace marvox {
namespace {

using testing::DashboardTest;

TEST_F(DashboardTest, ASecondDashboardOnItsPortFailsSayingWhy) {
  auto& first = Start();
  const auto output = folder_ / "second.out";
  const auto second = platform::HostProcess::Start(
      platform::ThisProgramFolder() / "marvoxctl",
      {"--devices", fleet_->Inventory().string(), "dashboard", "--listen", first.authority()}, output);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->WaitForExit(std::chrono::seconds(20)), client::kExitConnection) << testing::FileText(output);
  const auto said = testing::FileText(output);
  EXPECT_NE(said.find("cannot listen on " + first.authority() + ": Address already in use"), std::string::npos) << said;
  const auto page = first.Get("/dashboard.css?key=" + first.key());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
}

TEST_F(DashboardTest, NoSocketThatAsksToShareThePortGetsIt) {
  auto& dashboard = Start();
  asio::io_context io;
  asio::ip::tcp::acceptor sharer(io);
  sharer.open(asio::ip::tcp::v4());
  sharer.set_option(asio::ip::tcp::acceptor::reuse_address(true));
  sharer.set_option(asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>(true));
  asio::error_code error;
  sharer.bind({asio::ip::address_v4::loopback(), dashboard.port()}, error);
  EXPECT_EQ(error, asio::error::address_in_use) << error.message();
}

}  // namespace
}  // namespace marvox
