#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "link_fixture.h"
#include "marvox/host_platform/host_processes.h"
#include "scratch_folder.h"
#include "socket_session.h"
#include "test_device.h"
#include "tls_records.h"

// Our server and client against OpenSSL's own: real peers of another TLS
// library, on Linux, whose programs the Windows build cannot start.
namespace marvox {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::LoopbackListener;
using testing::SocketSession;

// An openssl command run by the shell in a folder of its own, with its
// standard output and error kept in a file there.
class Openssl {
public:
  explicit Openssl(const testing::ScratchFolder& folder, const std::string& command)
      : output_(folder.path() / "openssl.output") {
    process_ = platform::HostProcess::StartCommandLine("cd '" + folder.path().string() + "' && " + command, output_);
    EXPECT_TRUE(process_) << "cannot start: " << command;
  }
  std::optional<int> WaitForExit() { return process_ ? process_->WaitForExit(20s) : std::nullopt; }
  std::string Output() const {
    std::ifstream in(output_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // The port of an s_server once it listens (its line "ACCEPT host:port").
  std::uint16_t ListeningPort() const {
    for (auto waited = 0ms; waited < 20s; waited += 20ms) {
      const auto output = Output();
      const auto line = output.find("ACCEPT ");
      const auto end = output.find('\n', line);
      if (line != std::string::npos && end != std::string::npos) {
        return static_cast<std::uint16_t>(std::stoi(output.substr(output.rfind(':', end) + 1, end)));
      }
      std::this_thread::sleep_for(20ms);
    }
    ADD_FAILURE() << "s_server did not listen:\n" << Output();
    return 0;
  }

private:
  std::filesystem::path output_;
  std::unique_ptr<platform::HostProcess> process_;
};

class OpensslPeers : public testing::LinkTest {
protected:
  void SetUp() override {
    if (!testing::OnSimulatedDevice()) GTEST_SKIP() << "OpenSSL's programs run in the Linux build's tests";
    LinkTest::SetUp();
  }

  // A file of the folder holding text.
  std::string Written(const std::string& name, const std::string& text) {
    std::ofstream(folder_.path() / name, std::ios::binary) << text;
    return name;
  }

  // What the shell loop waits for before its next line: a file of the folder.
  void Allow(const std::string& name) { Written(name, ""); }

  std::string Client(std::uint16_t port, const std::string& options) const {
    return "openssl s_client -connect 127.0.0.1:" + std::to_string(port) + " " + options;
  }

  testing::ScratchFolder folder_{"openssl-peers"};
};

// A shell line that waits (at most 20 s) until the test allows the file.
std::string WaitFor(const std::string& file) {
  return "i=0; while [ ! -e " + file + " ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done";
}

TEST_F(OpensslPeers, ClientOfOpensslReachesOurServerWithTls12AndP256) {
  LoopbackListener listener;
  Openssl client(folder_, "(echo ping; " + WaitFor("answered") + ") | " + Client(listener.Port(), "-tls1_2"));
  SocketSession server(listener.Accept(), tls::Session(*server_));
  const auto handshake = server.Handshake();
  const auto read = server.Read(5);
  server.Write("pong\n");
  server.Close();
  Allow("answered");
  client.WaitForExit();

  ASSERT_EQ(handshake, tls::Step::Done) << server.Tls().Failure().reason << "\n" << client.Output();
  EXPECT_EQ(read, tls::Step::Done);
  EXPECT_EQ(server.PlaintextText(), "ping\n");
  const auto output = client.Output();
  for (const auto* shown : {"Protocol  : TLSv1.2", "Cipher    : ECDHE-ECDSA-AES128-GCM-SHA256",
                            "Server Temp Key: ECDH, prime256v1, 256 bits", "\npong"}) {
    EXPECT_NE(output.find(shown), std::string::npos) << shown << " is not in:\n" << output;
  }
}

struct RefusedOffer {
  const char* name;
  const char* options;
  const char* reason;
};

class RefusedOffers : public OpensslPeers, public ::testing::WithParamInterface<RefusedOffer> {};

TEST_P(RefusedOffers, AreRefusedByOurServer) {
  LoopbackListener listener;
  Openssl client(folder_, Client(listener.Port(), GetParam().options) + " </dev/null");
  SocketSession server(listener.Accept(), tls::Session(*server_));
  const auto handshake = server.Handshake();
  server.ShutDownSending();
  const auto status = client.WaitForExit();

  ASSERT_EQ(handshake, tls::Step::Failed) << client.Output();
  EXPECT_EQ(server.Tls().Failure().kind, tls::FailureKind::Refused);
  EXPECT_NE(server.Tls().Failure().reason.find(GetParam().reason), std::string::npos) << server.Tls().Failure().reason;
  EXPECT_NE(status, 0) << client.Output();
  EXPECT_EQ(testing::RecordTypes(server.Sent()), Bytes{testing::kAlertRecord});
}

const RefusedOffer kRefusedOffers[] = {
    {"CbcOnly", "-tls1_2 -cipher ECDHE-ECDSA-AES128-SHA256", "no cipher suite in common"},
    {"RsaKeyExchangeOnly", "-tls1_2 -cipher AES128-GCM-SHA256", "no cipher suite in common"},
    {"FiniteFieldDiffieHellmanOnly", "-tls1_2 -cipher DHE-RSA-AES128-GCM-SHA256", "no cipher suite in common"},
    {"Tls13Only", "-tls1_3", "no cipher suite in common"},
    {"Tls11Only", "-tls1_1 -cipher DEFAULT@SECLEVEL=0", "no TLS version in common"},
};

INSTANTIATE_TEST_SUITE_P(Clients, RefusedOffers, ::testing::ValuesIn(kRefusedOffers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpensslPeers, RenegotiationAskedByOpensslsClientIsRefused) {
  LoopbackListener listener;
  // "R" on a line of its own asks s_client to renegotiate.
  Openssl client(folder_, "(echo ping; " + WaitFor("renegotiate") + "; echo R; " + WaitFor("ended") + ") | " +
                              Client(listener.Port(), "-tls1_2"));
  SocketSession server(listener.Accept(), tls::Session(*server_));
  ASSERT_EQ(server.Handshake(), tls::Step::Done) << server.Tls().Failure().reason;
  ASSERT_EQ(server.Read(5), tls::Step::Done);
  Allow("renegotiate");
  const auto afterwards = server.Read(6);
  Allow("ended");
  client.WaitForExit();

  EXPECT_EQ(afterwards, tls::Step::Failed);
  EXPECT_EQ(server.Tls().Failure().kind, tls::FailureKind::PeerRefused) << server.Tls().Failure().reason;
  EXPECT_EQ(server.PlaintextText(), "ping\n");
  EXPECT_NE(client.Output().find("RENEGOTIATING"), std::string::npos) << client.Output();
  EXPECT_NE(client.Output().find("no renegotiation"), std::string::npos) << client.Output();
}

TEST_F(OpensslPeers, OurClientPinsAServerOfOpensslWithACertificateOfOurMaking) {
  Openssl server(folder_, "openssl s_server -accept 127.0.0.1:0 -tls1_2 -naccept 1 -rev -cert " +
                              Written("credentials.pem", credentials_->Pem()));
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::address_v4::loopback(), server.ListeningPort()});
  SocketSession client(std::move(socket), tls::Session(*client_));
  const auto handshake = client.Handshake();
  client.Write("ping\n");
  const auto read = client.Read(5);
  client.Close();
  server.WaitForExit();

  ASSERT_EQ(handshake, tls::Step::Done) << client.Tls().Failure().reason << "\n" << server.Output();
  EXPECT_EQ(read, tls::Step::Done);
  EXPECT_EQ(client.PlaintextText(), "gnip\n");
  EXPECT_EQ(client.Tls().Version(), "TLSv1.2");
  EXPECT_EQ(testing::ServerKeyExchangeGroup(client.Received()), testing::kSecp256r1);
}

TEST_F(OpensslPeers, OurClientRefusesAServerOfOpensslWithAnotherCertificate) {
  const auto other = tls::MakeCredentials();
  ASSERT_TRUE(other.made) << other.problem;
  Openssl server(folder_, "openssl s_server -accept 127.0.0.1:0 -tls1_2 -naccept 1 -rev -cert " +
                              Written("other.pem", other.made->Pem()));
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::address_v4::loopback(), server.ListeningPort()});
  SocketSession client(std::move(socket), tls::Session(*client_));
  const auto handshake = client.Handshake();
  server.WaitForExit();

  ASSERT_EQ(handshake, tls::Step::Failed);
  const auto& failure = client.Tls().Failure();
  EXPECT_EQ(failure.kind, tls::FailureKind::WrongCertificate) << failure.reason;
  EXPECT_EQ(failure.expectedFingerprint, credentials_->Fingerprint());
  EXPECT_EQ(failure.presentedFingerprint, other.made->Fingerprint());
  EXPECT_EQ(testing::RecordTypes(client.Sent()), (Bytes{testing::kHandshakeRecord, testing::kAlertRecord}));
}

TEST_F(OpensslPeers, FingerprintIsTheSha256OfTheCertificateAsOpensslReadsIt) {
  Openssl fingerprint(folder_, "openssl x509 -noout -fingerprint -sha256 -in " +
                                   Written("credentials.pem", credentials_->Pem()));
  ASSERT_EQ(fingerprint.WaitForExit(), 0) << fingerprint.Output();
  auto shown = fingerprint.Output();
  shown = shown.substr(shown.find('=') + 1);
  std::string digits;
  for (const char c : shown) {
    if (std::isxdigit(static_cast<unsigned char>(c))) digits.push_back(static_cast<char>(std::tolower(c)));
  }
  EXPECT_EQ(digits, credentials_->Fingerprint());
}

}  // namespace
}  // namespace marvox
