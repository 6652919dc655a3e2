// The link itself: TLS by default and plain text only where asked, the key
// file and the token file's pin, and a token renewed under a running service.
#include <gtest/gtest.h>

#include <fstream>

#include "key_file.h"
#include "marvox/host/service_token.h"
#include "marvox/host_platform/file_identity.h"
#include "marvox/host_platform/secrets.h"
#include "marvox/tls/credentials.h"
#include "program_run.h"
#include "service_fixture.h"
#include "small_volume.h"
#include "file_text.h"

namespace marvox {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using protocol::Bytes;
using protocol::ErrorCode;

const Bytes kVersionReply = {10, 0, 0, 0};

class LinkTest : public testing::ServiceTest {
protected:
  // Where the service of StartService keeps its token file.
  fs::path ServiceFolder() { return HostPath(ScratchPath(u"service")); }

  // marvox-device of this build, as a user runs it.
  testing::ProgramRun Device(std::vector<std::string> words) {
    const auto build = testing::ThisServiceBuild();
    words.insert(words.begin(), build.prefix.begin(), build.prefix.end());
    return testing::RunProgram(build.program, words);
  }
};

// Today's clients print a sentence instead of waiting for an answer.
TEST_F(LinkTest, PlainHelloToTheTlsServiceIsAnsweredInPlainText) {
  ASSERT_TRUE(StartService().started());
  testing::FrameSocket plain(service().port());
  plain.Send(protocol::EncodeHello(service().token(), protocol::kPlainVersion));
  const auto answer = plain.Read();
  ASSERT_EQ(testing::ErrorOf(answer), ErrorCode::UnsupportedVersion) << service().Log();
  EXPECT_EQ(protocol::DecodeError(answer->body)->message.rfind("this service speaks TLS, protocol 2: ", 0), 0u)
      << protocol::DecodeError(answer->body)->message;
  EXPECT_TRUE(plain.Closed());
  ExpectServiceAnswers();
}

TEST_F(LinkTest, TlsClientOfAPlainServiceFindsNoTls) {
  ASSERT_TRUE(StartService({"--plain"}).started());
  testing::FrameSocket tls(service().port(), std::string(tls::kFingerprintDigits, 'a'));
  EXPECT_FALSE(tls.Handshaken());
  EXPECT_EQ(tls.HandshakeFailure().kind, tls::FailureKind::NotTls) << tls.HandshakeFailure().reason;
  ExpectServiceAnswers();
}

// A token file of the days before TLS gets the pin; one that has it is
// never written again.
TEST_F(LinkTest, OneLineTokenFileIsGivenThePinAndKeptOnceItHasIt) {
  const auto tokenFile = ServiceFolder() / "service.token";
  const std::string token(64, '7');
  ASSERT_EQ(platform::CreateSecretFile(tokenFile, token + "\n"), platform::SecretFileCreation::Created);
  ASSERT_TRUE(StartService().started());
  const auto pinLine = "certificate sha256 " + service().pin();
  EXPECT_EQ(testing::FileText(tokenFile), token + "\n" + pinLine + "\n");
  EXPECT_TRUE(platform::IsSecretFile(tokenFile));
  EXPECT_EQ(service().token(), token);
  ExpectServiceAnswers();

  const auto fingerprint = Device({"fingerprint", "--token-file", tokenFile.string()});
  EXPECT_EQ(fingerprint.status, 0) << fingerprint.output;
  EXPECT_EQ(fingerprint.output.substr(0, fingerprint.output.find_first_of("\r\n")), pinLine);

  const auto identity = platform::IdentityOf(tokenFile);
  ASSERT_TRUE(identity);
  ASSERT_TRUE(StartService().started());
  EXPECT_EQ(platform::IdentityOf(tokenFile), identity);
  ExpectServiceAnswers();
}

// With the certificate or without.
class RenewalTest : public LinkTest, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(Certificates, RenewalTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "NewCertificate" : "SameCertificate"; });

TEST_P(RenewalTest, RunningServiceTakesTheNewTokenFromItsNextConnection) {
  const bool newCertificate = GetParam();
  ASSERT_TRUE(StartService().started());
  auto before = Authenticated();
  ASSERT_EQ(before->Call("CeGetDLLVersion"), kVersionReply);
  const auto oldToken = service().token(), oldPin = service().pin();

  std::vector<std::string> words = {"token", "renew", "--token-file", service().tokenFile().string()};
  if (newCertificate) words.push_back("--new-certificate");
  const auto renewed = Device(words);
  ASSERT_EQ(renewed.status, 0) << renewed.output;
  const auto token = host::ReadServiceToken(service().tokenFile());
  ASSERT_TRUE(token.token) << token.problem;
  const auto credentials = pairing::ReadKeyFile(pairing::KeyFileBeside(service().tokenFile()));
  ASSERT_TRUE(credentials.made) << credentials.problem;
  const auto& pin = credentials.made->Fingerprint();
  EXPECT_NE(*token.token, oldToken);
  EXPECT_EQ(pin != oldPin, newCertificate);
  EXPECT_NE(renewed.output.find("certificate sha256 " + pin), std::string::npos) << renewed.output;
  EXPECT_EQ(renewed.output.find(*token.token), std::string::npos) << "the token was printed";
  EXPECT_EQ(testing::FileText(service().tokenFile()), *token.token + "\ncertificate sha256 " + pin + "\n");

  // The old token on a new connection: refused, by its certificate first when that is new too.
  testing::FrameSocket stale(service().port(), oldPin);
  if (newCertificate) {
    EXPECT_FALSE(stale.Handshaken());
    EXPECT_EQ(stale.HandshakeFailure().kind, tls::FailureKind::WrongCertificate);
  } else {
    stale.Send(protocol::EncodeHello(oldToken, protocol::kTlsVersion));
    EXPECT_EQ(testing::ErrorOf(stale.Read()), ErrorCode::AuthenticationFailed);
  }
  testing::FrameSocket fresh(service().port(), pin);
  ASSERT_TRUE(fresh.Hello(*token.token)) << service().Log();
  EXPECT_EQ(fresh.Call("CeGetDLLVersion"), kVersionReply);
  // The connection that showed the old token ends after its call.
  before->Send(protocol::EncodeCall("CeGetDLLVersion", {}));
  EXPECT_EQ(testing::ErrorOf(before->Read()), ErrorCode::AuthenticationFailed);
  EXPECT_TRUE(before->Closed());
  EXPECT_FALSE(service().process().WaitForExit(0ms)) << "the service restarted";
}

// The service's own files and options that keep it from starting.
struct RefusedStart {
  const char* name;
  // Prepares the service's folder.
  std::function<void(const fs::path& folder)> prepare;
  std::vector<std::string> arguments;
  int status;
  const char* said;
};

class RefusedStartTest : public LinkTest, public ::testing::WithParamInterface<RefusedStart> {};

TEST_P(RefusedStartTest, IsRefusedSayingWhy) {
  const auto folder = ServiceFolder();
  fs::create_directories(folder);
  GetParam().prepare(folder);
  std::vector<std::string> words = {"serve", "--port", "0", "--token-file", (folder / "service.token").string()};
  words.insert(words.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  const auto run = Device(words);
  EXPECT_EQ(run.status, GetParam().status) << run.output;
  EXPECT_NE(run.output.find(GetParam().said), std::string::npos) << run.output;
}

void KeyFileOthersCanRead(const fs::path& folder) {
  const auto key = folder / "service.token.key";
  std::ofstream(key, std::ios::binary) << tls::MakeCredentials().made->Pem();
  fs::permissions(key, fs::perms::others_read, fs::perm_options::add);
  if (platform::IsSecretFile(key)) GTEST_SKIP() << "this system keeps the file private";
}

INSTANTIATE_TEST_SUITE_P(
    Starts, RefusedStartTest,
    ::testing::ValuesIn(std::vector<RefusedStart>{
        {"PlainOnAnAddressOfTheNetwork", [](auto&) {}, {"--plain", "--listen", "0.0.0.0"}, 2,
         "--plain serves loopback addresses only"},
        {"PlainOnAPlantAddress", [](auto&) {}, {"--plain", "--listen", "192.0.2.17"}, 2,
         "--plain serves loopback addresses only"},
        {"KeyFileOthersCanRead", KeyFileOthersCanRead, {}, 1, "is not a plain file that only its owner can read"},
        {"KeyFileWithoutAKey",
         [](const fs::path& folder) { platform::CreateSecretFile(folder / "service.token.key", "not a key\n"); }, {}, 1,
         "cannot be used"},
    }),
    [](const auto& info) { return info.param.name; });

TEST_F(LinkTest, TokenFileThatCannotBeRewrittenStopsTheService) {
  MARVOX_SIMULATED_DEVICE_ONLY("a volume of its own is mounted by the Linux commands");
  testing::SmallVolume volume("token-file");
  if (volume.Path().empty()) GTEST_SKIP() << volume.Problem();
  const auto tokenFile = volume.Path() / "service.token";
  const std::string oneLine = std::string(64, '5') + "\n";
  ASSERT_EQ(platform::CreateSecretFile(tokenFile, oneLine), platform::SecretFileCreation::Created);
  volume.Fill();
  fs::create_directories(ServiceFolder());
  const auto keyFile = ServiceFolder() / "service.key";
  const auto run = Device({"serve", "--port", "0", "--token-file", tokenFile.string(), "--key-file", keyFile.string()});
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("cannot rewrite the token file"), std::string::npos) << run.output;
  EXPECT_EQ(testing::FileText(tokenFile), oneLine);
}

}  // namespace
}  // namespace marvox
