#include <gtest/gtest.h>

#include <atomic>
#include <list>
#include <thread>

#include "marvox/tls/configuration.h"
#include "service_fixture.h"

namespace marvox {
namespace {

using namespace std::chrono_literals;
using protocol::Bytes;
using testing::Link;

enum class Manner { Silent, ByteAtATime };

// What a peer that sends a byte at a time sends, never all of it: the
// longest hello the service takes, or under TLS the client's first
// handshake message, so that its handshake never ends.
Bytes DribbledBytes(Link link) {
  if (link == Link::Tls) {
    auto settings = tls::ClientConfiguration::Make(std::string(tls::kFingerprintDigits, '0'));
    tls::Session session(*settings.made);
    session.Handshake();
    const auto hello = session.Output();
    return {hello.begin(), hello.end()};
  }
  auto dribble = testing::FrameHeader(protocol::kMaxHelloFrame);
  dribble.insert(dribble.end(), {static_cast<std::uint8_t>(protocol::FrameKind::Hello), 'M', 'V', 'X', 'R', 1, 0});
  return dribble;
}

// Peers without the token that connect and hold on, silent or sending the
// beginning of a hello (or of a TLS handshake) a byte at a time, and
// connect again as soon as their connection ends, all at once on one thread
// of their own.
class HostileCrowd {
public:
  HostileCrowd(std::uint16_t port, int count, Manner manner, Link link)
      : endpoint_(asio::ip::address_v4::loopback(), port), dribble_(DribbledBytes(link)) {
    for (int i = 0; i < count; ++i) peers_.emplace_back(io_, manner);
    for (auto& peer : peers_) Connect(peer);
    thread_ = std::thread([this] { io_.run(); });
  }
  ~HostileCrowd() {
    io_.stop();
    thread_.join();
  }
  // How often a peer's connection was ended by the service.
  int endings() const { return endings_; }

private:
  struct Peer {
    Peer(asio::io_context& io, Manner manner) : socket(io), timer(io), manner(manner) {}
    asio::ip::tcp::socket socket;
    asio::steady_timer timer;
    Manner manner;
    std::size_t sent = 0;
    std::array<std::uint8_t, 64> answer{};
  };

  void Connect(Peer& peer) {
    asio::error_code ignored;
    peer.socket.close(ignored);
    peer.timer.cancel();
    peer.sent = 0;
    peer.socket.async_connect(endpoint_, [this, &peer](const asio::error_code& error) {
      if (error) return Connect(peer);
      // Whatever the service answers, it ends the connection after it.
      peer.socket.async_read_some(asio::buffer(peer.answer), [this, &peer](const asio::error_code&, std::size_t) {
        ++endings_;
        Connect(peer);
      });
      if (peer.manner == Manner::ByteAtATime) Dribble(peer);
    });
  }

  void Dribble(Peer& peer) {
    if (peer.sent >= dribble_.size()) return;
    asio::async_write(peer.socket, asio::buffer(&dribble_[peer.sent++], 1), [](const asio::error_code&, std::size_t) {});
    peer.timer.expires_after(50ms);
    peer.timer.async_wait([this, &peer](const asio::error_code& error) {
      if (!error) Dribble(peer);
    });
  }

  asio::io_context io_;
  asio::ip::tcp::endpoint endpoint_;
  Bytes dribble_;
  std::list<Peer> peers_;
  std::atomic<int> endings_ = 0;
  std::thread thread_;
};

struct Siege {
  const char* name;
  Manner manner;
  Link link;
  std::vector<std::string> arguments;
  // Under Wine, where one server process carries every socket operation of
  // every process, a siege takes seconds: the rows that add nothing there
  // run on the simulated device only.
  bool alsoUnderWine = true;
};

class PeersWithoutTheTokenTest : public testing::ServiceTest, public ::testing::WithParamInterface<Siege> {
protected:
  // One try of a client with the token: connected, welcomed and answered
  // within the budget.
  bool ServedWithin(std::chrono::milliseconds budget) {
    const auto deadline = std::chrono::steady_clock::now() + budget;
    const auto left = [&] {
      return std::max(1ms, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
    };
    auto client = service().Connect();
    client->Send(protocol::EncodeHello(service().token(), client->Version()));
    const auto welcome = client->Read(left());
    if (!welcome || welcome->kind != static_cast<std::uint8_t>(protocol::FrameKind::Welcome)) return false;
    client->Send(protocol::EncodeCall("CeGetDLLVersion", {}));
    const auto reply = client->Read(left());
    return reply && reply->body == Bytes{10, 0, 0, 0} && std::chrono::steady_clock::now() <= deadline;
  }
};

TEST_P(PeersWithoutTheTokenTest, KeepNoClientWithTheTokenOut) {
  constexpr int kPeers = 200, kTries = 100;
  if (!GetParam().alsoUnderWine && !testing::OnSimulatedDevice())
    GTEST_SKIP() << "the places are the same code in both builds; this siege takes long under Wine";
  auto arguments = testing::LinkArguments(GetParam().link);
  arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  ASSERT_TRUE(StartService(arguments).started());
  HostileCrowd crowd(service().port(), kPeers, GetParam().manner, GetParam().link);
  // The crowd has taken every place it can get.
  const auto pressed = std::chrono::steady_clock::now() + 20s;
  while (crowd.endings() < kPeers && std::chrono::steady_clock::now() < pressed) std::this_thread::sleep_for(10ms);
  ASSERT_GE(crowd.endings(), kPeers) << "the crowd was never turned away";
  int served = 0;
  for (int i = 0; i < kTries; ++i) served += ServedWithin(2s);
  EXPECT_GE(served, 99) << "served " << served << " of " << kTries;
}

INSTANTIATE_TEST_SUITE_P(
    Sieges, PeersWithoutTheTokenTest,
    ::testing::ValuesIn(std::vector<Siege>{
        {"Silent", Manner::Silent, Link::Tls, {}},
        {"ByteAtATime", Manner::ByteAtATime, Link::Tls, {}},
        // Places given up at the hello timeout are taken again at once.
        {"SilentWithShortHelloTimeout", Manner::Silent, Link::Tls, {"--hello-timeout", "0.2"}, false},
        {"ByteAtATimeWithShortHelloTimeout", Manner::ByteAtATime, Link::Tls, {"--hello-timeout", "0.2"}, false},
        {"SilentInPlainText", Manner::Silent, Link::Plain, {}, false},
        {"ByteAtATimeInPlainText", Manner::ByteAtATime, Link::Plain, {}, false},
    }),
    [](const auto& info) { return info.param.name; });

class PlacesTest : public testing::ServiceTest {};

TEST_F(PlacesTest, PeersWithoutTheTokenBeyondTheirShareAreTurnedAway) {
  ASSERT_TRUE(StartService({"--max-unauthenticated", "2"}).started());
  auto first = service().Connect();
  auto second = service().Connect();
  // Both have their places once the service has seen a client after them.
  ExpectServiceAnswers();
  // Its handshake is done on the network thread: the refusal comes inside TLS.
  auto third = service().Connect();
  EXPECT_TRUE(third->Handshaken());
  EXPECT_EQ(testing::ErrorOf(third->Read(5s)), protocol::ErrorCode::ServiceBusy);
  EXPECT_TRUE(third->Closed());
  // A client that shows the token still gets in, and the two still wait.
  EXPECT_EQ(Authenticated()->Call("CeGetDLLVersion"), (Bytes{10, 0, 0, 0}));
  EXPECT_FALSE(first->Read(100ms));
  EXPECT_TRUE(first->TimedOut());
}

// While those places are taken, a newcomer whose handshake does not end is
// closed without a word at most a second after it came.
TEST_F(PlacesTest, HandshakeThatDoesNotEndWhileThePlacesAreTakenIsClosed) {
  ASSERT_TRUE(StartService({"--max-unauthenticated", "1"}).started());
  auto first = service().Connect();
  ExpectServiceAnswers();
  testing::FrameSocket stalled(service().port());
  const auto started = std::chrono::steady_clock::now();
  const auto hello = DribbledBytes(Link::Tls);
  stalled.Send(Bytes(hello.begin(), hello.begin() + 20));
  EXPECT_TRUE(stalled.Closed(10s));
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 900ms);
  EXPECT_LT(took, 4s);
}

// A handshake that does not end within the hello timeout is closed without
// a word, which only TLS could carry.
TEST_F(PlacesTest, HandshakeThatDoesNotEndInTheHelloTimeoutIsClosed) {
  ASSERT_TRUE(StartService({"--hello-timeout", "0.3"}).started());
  testing::FrameSocket stalled(service().port());
  const auto started = std::chrono::steady_clock::now();
  const auto hello = DribbledBytes(Link::Tls);
  stalled.Send(Bytes(hello.begin(), hello.begin() + 20));
  EXPECT_TRUE(stalled.Closed(10s));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 250ms);
  EXPECT_NE(service().Log().find("no TLS handshake in time"), std::string::npos) << service().Log();
}

// A peer that keeps sending the beginning of a hello has the hello timeout
// from its start, however often its bytes come.
TEST_F(PlacesTest, HelloTimeoutCountsFromTheStart) {
  ASSERT_TRUE(StartService({"--hello-timeout", "0.3"}).started());
  // Inside TLS each byte is a record of its own.
  auto dribbler = service().Connect();
  auto hello = protocol::EncodeHello(service().token(), protocol::kTlsVersion);
  std::optional<protocol::Frame> answer;
  for (std::size_t sent = 0; sent < hello.size() && !answer; ++sent) {
    dribbler->Send(Bytes{hello[sent]});
    answer = dribbler->Read(50ms);
  }
  EXPECT_EQ(testing::ErrorOf(answer), protocol::ErrorCode::IdleTimeout) << service().Log();
  EXPECT_NE(service().Log().find("no hello came in time"), std::string::npos) << service().Log();
}

}  // namespace
}  // namespace marvox
