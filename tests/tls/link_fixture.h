#pragma once
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "marvox/tls/configuration.h"
#include "marvox/tls/credentials.h"
#include "marvox/tls/session.h"
#include "pins.h"

namespace marvox::testing {

// The service's credentials and both sides' configurations, made once for
// a suite as a process makes them.
class LinkTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    auto credentials = tls::MakeCredentials();
    ASSERT_TRUE(credentials.made) << credentials.problem;
    credentials_ = std::move(credentials.made);
    auto server = tls::ServerConfiguration::Make(*credentials_);
    ASSERT_TRUE(server.made) << server.problem;
    server_ = std::move(server.made);
    auto client = tls::ClientConfiguration::Make(credentials_->Fingerprint());
    ASSERT_TRUE(client.made) << client.problem;
    client_ = std::move(client.made);
  }
  static void TearDownTestSuite() {
    client_.reset();
    server_.reset();
    credentials_.reset();
  }
  void SetUp() override { ASSERT_TRUE(client_) << "the suite's configurations were not made"; }

  // A client configuration pinned to pin.
  static tls::ClientConfiguration PinnedTo(const std::string& pin) {
    auto client = tls::ClientConfiguration::Make(pin);
    EXPECT_TRUE(client.made) << client.problem;
    return *client.made;
  }

  static inline std::optional<tls::Credentials> credentials_;
  static inline std::optional<tls::ServerConfiguration> server_;
  static inline std::optional<tls::ClientConfiguration> client_;
};

}  // namespace marvox::testing
