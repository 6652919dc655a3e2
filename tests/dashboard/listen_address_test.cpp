#include "dashboard/listen_address.h"

#include <gtest/gtest.h>

#include "requests.h"

namespace marvox::client {
namespace {

struct Listen {
  const char* name;
  const char* text;
  bool insecure;
  const char* authority;  // nothing: refused
  const char* said = "";
};

class ListenAddressTest : public ::testing::TestWithParam<Listen> {};

TEST_P(ListenAddressTest, IsLoopbackUnlessInsecure) {
  const auto& row = GetParam();
  if (row.authority) {
    const auto address = ParseListenAddress(row.text, row.insecure);
    EXPECT_EQ(Authority(address.host, address.port), row.authority);
    return;
  }
  try {
    ParseListenAddress(row.text, row.insecure);
    ADD_FAILURE() << "taken";
  } catch (const UsageError& error) {
    EXPECT_NE(std::string(error.what()).find(row.said), std::string::npos) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ListenAddressTest,
    ::testing::ValuesIn(std::vector<Listen>{
        {"Loopback", "127.0.0.1:9880", false, "127.0.0.1:9880"},
        {"AnyFreePort", "127.0.0.1:0", false, "127.0.0.1:0"},
        {"OtherLoopback", "127.0.0.2:80", false, "127.0.0.2:80"},
        {"Localhost", "localhost:9880", false, "127.0.0.1:9880"},
        {"Ipv6Loopback", "[::1]:9880", false, "[::1]:9880"},
        {"NotLoopback", "192.0.2.7:9880", false, nullptr, "not a loopback address"},
        {"NotLoopbackWhenInsecure", "192.0.2.7:9880", true, "192.0.2.7:9880"},
        {"Wildcard", "0.0.0.0:9880", true, nullptr, "a wildcard address"},
        {"Ipv6Wildcard", "[::]:9880", true, nullptr, "a wildcard address"},
        {"Name", "panels.example:9880", true, nullptr, "must be an IP address"},
        {"NoPort", "127.0.0.1", false, nullptr, "give ADDRESS:PORT"},
        {"PortTooLarge", "127.0.0.1:65536", false, nullptr, "the port must be"},
        {"PortNotANumber", "127.0.0.1:http", false, nullptr, "the port must be"},
    }),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace marvox::client
