// marvoxctl's side of the link: the service's certificate checked against
// the token file's pin before anything of the client's own is sent, and
// plain text only where asked, on loopback.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "certificate_pin.h"
#include "client_runs.h"
#include "marvox/host_platform/environment.h"
#include "marvox/host_platform/secrets.h"
#include "marvox/tls/credentials.h"
#include "pins.h"
#include "scripted_service.h"
#include "service_fixture.h"

namespace marvox {
namespace {

using client::kExitConnection;
using client::kExitDone;
using client::kExitUsage;
using protocol::Bytes;

const std::string kToken(64, 'c');

class PinningTest : public testing::ServiceTest {
protected:
  std::filesystem::path TokenFile(const std::string& pin) {
    const auto file = HostPath(ScratchPath(u"panel.token"));
    EXPECT_TRUE(pairing::WriteTokenFile(file, kToken, pin));
    return file;
  }
  testing::ClientRun Marvoxctl(std::uint16_t port, const std::filesystem::path& tokenFile,
                               std::vector<std::string> arguments) {
    std::vector<std::string> words = {"--port", std::to_string(port), "--token-file", tokenFile.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::ostringstream out, err;
    const int status = client::RunMarvoxctl(words, out, err);
    return {status, out.str(), err.str()};
  }
};

// Which certificate the token file pins, where the impostor shows its own.
struct Impostor {
  const char* name;
  std::function<std::string()> pin;
};

class ImpostorTest : public PinningTest, public ::testing::WithParamInterface<Impostor> {};

TEST_P(ImpostorTest, IsRefusedBeforeItReceivesAnythingOfTheClients) {
  testing::ScriptedService impostor({.answers = {protocol::EncodeReply(Bytes{10, 0, 0, 0})}});
  const auto pin = GetParam().pin();
  const auto run = Marvoxctl(impostor.port(), TokenFile(pin), {"--json", "device", "version"});
  EXPECT_EQ(run.status, kExitConnection) << run.out << run.err;
  for (const auto& said : {"showed a certificate with the fingerprint " + testing::ScriptedService::Pin(),
                           "but the token file pins " + pin,
                           std::string("another program answers at that address, or the panel was set up again")})
    EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
  EXPECT_EQ(nlohmann::json::parse(run.out)["status"], "wrong-panel") << run.out;
  EXPECT_EQ(impostor.calls(), 0u);
  EXPECT_EQ(impostor.applicationRecords(), 0u) << "the impostor received the client's data";
}

INSTANTIATE_TEST_SUITE_P(
    Pins, ImpostorTest,
    ::testing::ValuesIn(std::vector<Impostor>{
        {"AnotherCertificate", [] { return tls::MakeCredentials().made->Fingerprint(); }},
        {"OffByItsLastDigit", [] { return testing::OffByTheLastDigit(testing::ScriptedService::Pin()); }},
    }),
    [](const auto& info) { return info.param.name; });

// The token file of the days before TLS.
TEST_F(PinningTest, TokenFileWithoutThePinIsRefusedSayingHowToGetIt) {
  testing::ScriptedService service({});
  const auto file = HostPath(ScratchPath(u"old.token"));
  ASSERT_EQ(platform::CreateSecretFile(file, kToken + "\n"), platform::SecretFileCreation::Created);
  const auto run = Marvoxctl(service.port(), file, {"device", "version"});
  EXPECT_EQ(run.status, kExitConnection);
  EXPECT_NE(run.err.find("holds no line that pins the service's certificate"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("copy the device's token file again"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("marvox-device fingerprint"), std::string::npos) << run.err;
  EXPECT_TRUE(service.applicationRecords() == 0 && service.calls() == 0);
}

// A client and a service that speak different links say so in words.
TEST_F(PinningTest, PlainServiceIsSaidToBePlain) {
  ASSERT_TRUE(StartService({"--plain"}).started());
  const auto run = Marvoxctl(service().port(), TokenFile(std::string(64, 'e')), {"device", "version"});
  EXPECT_EQ(run.status, kExitConnection);
  EXPECT_NE(run.err.find("speaks plain protocol 1: give --plain or update it"), std::string::npos) << run.err;
  const auto plain = Marvoxctl(service().port(), service().tokenFile(), {"--plain", "device", "version"});
  EXPECT_EQ(plain.status, kExitDone) << plain.err;
  EXPECT_EQ(plain.out, "module interface version 10\n");
}

TEST_F(PinningTest, PlainClientOfATlsServiceIsToldItSpeaksTls) {
  ASSERT_TRUE(StartService().started());
  const auto run = Marvoxctl(service().port(), service().tokenFile(), {"--plain", "device", "version"});
  EXPECT_EQ(run.status, kExitConnection);
  EXPECT_NE(run.err.find("this service speaks TLS, protocol 2"), std::string::npos) << run.err;
}

TEST_F(PinningTest, PlainTextToAnotherMachineIsAUsageError) {
  for (const auto* host : {"192.0.2.17", "panel-17", "0.0.0.0"}) {
    const auto run =
        Marvoxctl(9870, TokenFile(std::string(64, 'e')), {"--plain", "--host", host, "device", "version"});
    EXPECT_EQ(run.status, kExitUsage) << host;
    EXPECT_NE(run.err.find("plain text is spoken to this machine's loopback only"), std::string::npos) << run.err;
  }
  // MARVOX_PLAIN=1 is --plain; the C runtime of Windows keeps an environment
  // of its own, which a test's change does not reach.
  if (!testing::OnSimulatedDevice()) return;
  platform::SetEnvironmentValue("MARVOX_PLAIN", "1");
  const auto run = Marvoxctl(9870, TokenFile(std::string(64, 'e')), {"--host", "192.0.2.17", "device", "version"});
  platform::SetEnvironmentValue("MARVOX_PLAIN", std::nullopt);
  EXPECT_EQ(run.status, kExitUsage);
}

// A service at its limit closes a newcomer before its handshake ends.
TEST_F(PinningTest, ServiceThatClosesDuringTheHandshakeMayBeAtItsLimit) {
  ASSERT_TRUE(StartService({"--max-connections", "1"}).started());
  auto held = Authenticated();
  const auto run = Marvoxctl(service().port(), service().tokenFile(), {"device", "version"});
  EXPECT_EQ(run.status, kExitConnection);
  EXPECT_NE(run.err.find("closed the connection during the TLS handshake (the service may be at its connection limit)"),
            std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace marvox
