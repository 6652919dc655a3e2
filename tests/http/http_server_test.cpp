// The dashboard's HTTP server on its own, in both builds (under Wine too):
// the screen before the body, replies given later from another thread,
// kept-alive connections, the header's deadline and a port of its own.
#include <gtest/gtest.h>

#include <thread>

#include "dashboard/http/http_server.h"
#include "http_client.h"

namespace marvox {
namespace {

using namespace std::chrono_literals;
using client::HttpReply;
using client::HttpRequest;

// Lets through requests that carry X-Pass; answers each with its path and
// its query's value of "q", from a thread of its own a moment later.
class ServerTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(server_.Listen("127.0.0.1", 0), std::nullopt);
    thread_ = std::thread([this] {
      server_.Run({[](const HttpRequest& request) -> std::optional<HttpReply> {
                     if (request.Header("x-pass").empty()) return HttpReply{403, "text/plain", "refused"};
                     return std::nullopt;
                   },
                   [this](HttpRequest request, client::HttpRespond respond) {
                     answering_.emplace_back([request = std::move(request), respond] {
                       std::this_thread::sleep_for(50ms);
                       respond({200, "text/plain", request.path + " " + request.QueryValue("q") + " " + request.body});
                     });
                   }});
    });
  }
  void TearDown() override {
    server_.Stop();
    thread_.join();
    for (auto& answering : answering_) answering.join();
  }

  client::HttpServer server_{{{"X-Frame-Options", "DENY"}}};
  std::thread thread_;
  std::vector<std::thread> answering_;  // on the server's thread
};

TEST_F(ServerTest, ServesWhatPassesTheScreenOnAConnectionKeptAlive) {
  testing::HttpConnection connection(server_.port());
  for (const auto* value : {"a%20b", "c+d"}) {
    const auto answer = connection.Exchange("POST", std::string("/path?x=1&q=") + value, {{"X-Pass", "1"}}, "body");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, std::string("/path ") + (value[0] == 'a' ? "a b" : "c d") + " body");
    EXPECT_EQ(answer->Header("X-Frame-Options"), "DENY");
    EXPECT_TRUE(answer->keepAlive);
  }
}

TEST_F(ServerTest, ARefusalEndsTheConnection) {
  testing::HttpConnection connection(server_.port());
  const auto answer = connection.Exchange("GET", "/", {}, {});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 403);
  EXPECT_EQ(answer->Header("X-Frame-Options"), "DENY");
  EXPECT_FALSE(answer->keepAlive);
  EXPECT_TRUE(connection.ClosedWithin(5s));
}

TEST_F(ServerTest, ARequestNamingItsHostTwiceIsRefused) {
  testing::HttpConnection connection(server_.port());
  ASSERT_TRUE(connection.SendRaw("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: 127.0.0.1\r\nX-Pass: 1\r\n\r\n"));
  const auto answer = connection.Exchange("GET", "/", {{"X-Pass", "1"}});  // read after the refusal: none
  EXPECT_FALSE(answer && answer->status == 200);
  EXPECT_TRUE(connection.ClosedWithin(5s));
}

TEST_F(ServerTest, ClosesAConnectionWhoseHeaderIsNotWholeWithinItsDeadline) {
  testing::HttpConnection connection(server_.port());
  const auto begun = std::chrono::steady_clock::now();
  ASSERT_TRUE(connection.SendRaw("GET / HTTP/1.1\r\nX-Pass: 1\r\n"));
  EXPECT_TRUE(connection.ClosedWithin(15s));
  const auto lasted = std::chrono::steady_clock::now() - begun;
  EXPECT_GE(lasted, 4s);
  EXPECT_LE(lasted, 12s);
}

TEST_F(ServerTest, NoSecondServerSharesItsPort) {
  client::HttpServer second({});
  const auto problem = second.Listen("127.0.0.1", server_.port());
  ASSERT_TRUE(problem);
  EXPECT_FALSE(problem->empty());
  testing::HttpConnection connection(server_.port());
  const auto answer = connection.Exchange("GET", "/", {{"X-Pass", "1"}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
}

}  // namespace
}  // namespace marvox
