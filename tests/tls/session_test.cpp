#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "frames.h"
#include "link_fixture.h"
#include "socket_session.h"
#include "tls_records.h"

namespace marvox {
namespace {

using testing::Bytes;
using testing::LoopbackListener;
using testing::SocketSession;

class SessionTest : public testing::LinkTest {};

std::string Pattern(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7) % 26);
  return text;
}

std::string Text(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

TEST_F(SessionTest, ServerAndClientShakeHandsAndCarryPlaintextBothWays) {
  // More than a record each way, so that records arrive several at once and split.
  const auto message = Pattern(100'000);
  LoopbackListener listener;
  SocketSession client(listener.Connect(), tls::Session(*client_));
  tls::Step serverHandshake{}, serverRead{}, serverEcho{}, serverEnd{};
  std::string serverVersion, serverSuite;
  std::thread serverThread([&] {
    SocketSession server(listener.Accept(), tls::Session(*server_));
    serverHandshake = server.Handshake();
    serverVersion = server.Tls().Version();
    serverSuite = server.Tls().CipherSuite();
    serverRead = server.Read(message.size());
    serverEcho = server.Write(server.PlaintextText());
    serverEnd = server.Read(message.size() + 1);
    server.Close();
  });
  const auto handshake = client.Handshake();
  const auto write = client.Write(message);
  const auto read = client.Read(message.size());
  const auto echoed = client.PlaintextText();
  const auto close = client.Close();
  const auto end = client.Read(message.size() + 1);
  serverThread.join();

  EXPECT_EQ(handshake, tls::Step::Done) << client.Tls().Failure().reason;
  EXPECT_EQ(serverHandshake, tls::Step::Done);
  EXPECT_EQ(client.Tls().Version(), "TLSv1.2");
  EXPECT_EQ(serverVersion, "TLSv1.2");
  EXPECT_EQ(client.Tls().CipherSuite(), "TLS-ECDHE-ECDSA-WITH-AES-128-GCM-SHA256");
  EXPECT_EQ(serverSuite, client.Tls().CipherSuite());
  EXPECT_EQ(testing::ServerKeyExchangeGroup(client.Received()), testing::kSecp256r1);
  EXPECT_EQ(write, tls::Step::Done);
  EXPECT_EQ(serverRead, tls::Step::Done);
  EXPECT_EQ(serverEcho, tls::Step::Done);
  EXPECT_EQ(read, tls::Step::Done);
  EXPECT_TRUE(echoed == message) << "the echo differs";
  // Each side's close-notify ends the other's reading.
  EXPECT_EQ(close, tls::Step::Done);
  EXPECT_EQ(serverEnd, tls::Step::Ended);
  EXPECT_EQ(end, tls::Step::Ended);
}

TEST_F(SessionTest, PinThatDiffersInItsLastDigitIsRefusedBeforeTheClientsKeyExchange) {
  const auto pin = testing::OffByTheLastDigit(credentials_->Fingerprint());
  LoopbackListener listener;
  SocketSession client(listener.Connect(), tls::Session(PinnedTo(pin)));
  tls::Step serverHandshake{};
  tls::Failure serverFailure;
  std::thread serverThread([&] {
    SocketSession server(listener.Accept(), tls::Session(*server_));
    serverHandshake = server.Handshake();
    serverFailure = server.Tls().Failure();
  });
  const auto handshake = client.Handshake();
  const auto write = client.Write("hello with the token");
  serverThread.join();

  ASSERT_EQ(handshake, tls::Step::Failed);
  const auto& failure = client.Tls().Failure();
  EXPECT_EQ(failure.kind, tls::FailureKind::WrongCertificate);
  EXPECT_EQ(failure.expectedFingerprint, pin);
  EXPECT_EQ(failure.presentedFingerprint, credentials_->Fingerprint());
  EXPECT_NE(failure.reason.find(pin), std::string::npos) << failure.reason;
  EXPECT_NE(failure.reason.find(credentials_->Fingerprint()), std::string::npos) << failure.reason;
  EXPECT_EQ(write, tls::Step::Failed);
  // Its ClientHello, then the alert: nothing of its key exchange, and no application data.
  EXPECT_EQ(testing::RecordTypes(client.Sent()), (Bytes{testing::kHandshakeRecord, testing::kAlertRecord}));
  EXPECT_EQ(serverHandshake, tls::Step::Failed);
  EXPECT_EQ(serverFailure.kind, tls::FailureKind::PeerRefused) << serverFailure.reason;
  EXPECT_NE(serverFailure.reason.find("bad certificate"), std::string::npos) << serverFailure.reason;
}

struct PlainPeer {
  const char* name;
  bool peerOfServer;  // else the peer of a client: a service of the plain protocol
  Bytes sends;
};

class PlainPeers : public SessionTest, public ::testing::WithParamInterface<PlainPeer> {};

TEST_P(PlainPeers, AreNotTlsAndKeepTheirBytesForTheOwner) {
  const auto& peer = GetParam();
  LoopbackListener listener;
  auto peerSocket = listener.Connect();
  auto sessionSocket = listener.Accept();
  SocketSession session(std::move(sessionSocket),
                        peer.peerOfServer ? tls::Session(*server_) : tls::Session(*client_));
  std::thread peerThread([&] {
    // A plain service answers the first bytes it gets; a plain client speaks first.
    if (!peer.peerOfServer) {
      std::uint8_t first = 0;
      asio::error_code ignored;
      asio::read(peerSocket, asio::buffer(&first, 1), ignored);
    }
    asio::write(peerSocket, asio::buffer(peer.sends));
  });
  const auto handshake = session.Handshake();
  peerThread.join();

  ASSERT_EQ(handshake, tls::Step::Failed);
  EXPECT_EQ(session.Tls().Failure().kind, tls::FailureKind::NotTls) << session.Tls().Failure().reason;
  const auto pending = session.Tls().PendingInput();
  EXPECT_FALSE(pending.empty());
  EXPECT_TRUE(std::equal(pending.begin(), pending.end(), peer.sends.begin(),
                         peer.sends.begin() + static_cast<std::ptrdiff_t>(std::min(pending.size(), peer.sends.size()))))
      << "what the session kept is not what the peer sent";
  // Nothing of TLS goes to a plain peer but a client's first greeting.
  EXPECT_EQ(testing::RecordTypes(session.Sent()), peer.peerOfServer ? Bytes{} : Bytes{testing::kHandshakeRecord});
}

const PlainPeer kPlainPeers[] = {
    {"ClientSendingItsHello", true, protocol::EncodeHello(std::string(64, 'a'))},
    {"ServiceAnsweringAnError", false,
     protocol::EncodeError(protocol::ErrorCode::MalformedFrame, "the frame is longer than the longest hello")},
};

INSTANTIATE_TEST_SUITE_P(Frames, PlainPeers, ::testing::ValuesIn(kPlainPeers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionTest, ReadsAndWritesBeforeTheHandshakeFailAndSendNothing) {
  const Bytes plaintext{'t', 'o', 'k', 'e', 'n'};
  tls::Session writer(*client_);
  EXPECT_EQ(writer.Write(plaintext), tls::Step::Failed);
  EXPECT_EQ(writer.Failure().kind, tls::FailureKind::Unusable);
  EXPECT_EQ(writer.Handshake(), tls::Step::Failed);
  EXPECT_TRUE(writer.Output().empty());
  tls::Session reader(*server_);
  Bytes read;
  EXPECT_EQ(reader.Read(read), tls::Step::Failed);
  EXPECT_EQ(reader.Failure().kind, tls::FailureKind::Unusable);
  EXPECT_TRUE(read.empty());
}

// Both sessions on one thread, as the service's network thread runs a
// newcomer's handshake: each step returns at once, and the bytes cross in
// slices of a given size.
struct Slicing {
  const char* name;
  std::size_t sliceBytes;
};

class OneThread : public SessionTest, public ::testing::WithParamInterface<Slicing> {};

// Moves at most slice bytes of from's output into to's input.
bool Carry(tls::Session& from, tls::Session& to, std::size_t slice) {
  const auto output = from.Output().first(std::min(slice, from.Output().size()));
  if (output.empty()) return false;
  to.AddInput(output);
  from.TakeOutput(output.size());
  return true;
}

TEST_P(OneThread, HandshakeAndPlaintextGoStepByStep) {
  const auto slice = GetParam().sliceBytes;
  tls::Session server(*server_);
  tls::Session client(*client_);
  EXPECT_EQ(server.Handshake(), tls::Step::NeedsInput);
  EXPECT_TRUE(server.Output().empty());
  auto serverStep = tls::Step::NeedsInput;
  auto clientStep = tls::Step::NeedsInput;
  for (int round = 0; round < 100'000 && (serverStep != tls::Step::Done || clientStep != tls::Step::Done); ++round) {
    clientStep = client.Handshake();
    const bool toServer = Carry(client, server, slice);
    serverStep = server.Handshake();
    const bool toClient = Carry(server, client, slice);
    if (!toServer && !toClient && (serverStep == tls::Step::NeedsInput || clientStep == tls::Step::NeedsInput)) break;
  }
  ASSERT_EQ(clientStep, tls::Step::Done) << client.Failure().reason;
  ASSERT_EQ(serverStep, tls::Step::Done) << server.Failure().reason;

  const auto message = Pattern(40'000);
  ASSERT_EQ(client.Write({reinterpret_cast<const std::uint8_t*>(message.data()), message.size()}), tls::Step::Done);
  Bytes received;
  while (Carry(client, server, slice)) {
    const auto step = server.Read(received);
    ASSERT_TRUE(step == tls::Step::Done || step == tls::Step::NeedsInput) << server.Failure().reason;
  }
  EXPECT_TRUE(Text(received) == message) << "the plaintext differs";
}

const Slicing kSlicings[] = {{"OneByteAtATime", 1}, {"SevenBytesAtATime", 7}, {"AllThatWaits", 1 << 20}};

INSTANTIATE_TEST_SUITE_P(Slices, OneThread, ::testing::ValuesIn(kSlicings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionTest, TransportEndingDuringTheHandshakeIsTheConnectionsEnd) {
  tls::Session server(*server_);
  tls::Session client(*client_);
  ASSERT_EQ(client.Handshake(), tls::Step::NeedsInput);
  const auto hello = client.Output();
  server.AddInput(hello.first(hello.size() / 2));
  EXPECT_EQ(server.Handshake(), tls::Step::NeedsInput);
  server.EndInput();
  EXPECT_EQ(server.Handshake(), tls::Step::Failed);
  EXPECT_EQ(server.Failure().kind, tls::FailureKind::ConnectionEnded) << server.Failure().reason;
}

TEST_F(SessionTest, SessionsOnManyThreadsShareOneConfigurationForEachSide) {
  constexpr int kPairs = 8;
  const auto message = Pattern(1000);
  LoopbackListener listener;
  std::vector<std::string> echoes(kPairs);
  std::vector<std::thread> threads;
  for (int pair = 0; pair < kPairs; ++pair) {
    threads.emplace_back([&, pair] {
      SocketSession client(listener.Connect(), tls::Session(*client_));
      if (client.Handshake() == tls::Step::Done && client.Write(message) == tls::Step::Done &&
          client.Read(message.size()) == tls::Step::Done) {
        echoes[pair] = client.PlaintextText();
      }
    });
  }
  for (int pair = 0; pair < kPairs; ++pair) {
    threads.emplace_back([&, socket = listener.Accept()]() mutable {
      SocketSession server(std::move(socket), tls::Session(*server_));
      if (server.Handshake() == tls::Step::Done && server.Read(message.size()) == tls::Step::Done) {
        server.Write(server.PlaintextText());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int pair = 0; pair < kPairs; ++pair) EXPECT_TRUE(echoes[pair] == message) << "pair " << pair;
}

}  // namespace
}  // namespace marvox
