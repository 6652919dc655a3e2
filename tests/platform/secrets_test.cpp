#include "marvox/host_platform/secrets.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "marvox/host/service_token.h"
#include "test_device.h"

namespace marvox {
namespace {

namespace fs = std::filesystem;

class SecretsTest : public testing::DeviceTest {
protected:
  fs::path Scratch(std::u16string_view name) const { return HostPath(ScratchPath(name)); }
};

TEST_F(SecretsTest, RandomBytesDifferFromCallToCall) {
  std::set<std::vector<std::uint8_t>> seen;
  for (int i = 0; i < 8; ++i) {
    std::vector<std::uint8_t> bytes(32);
    ASSERT_TRUE(platform::FillSecureRandom(bytes));
    seen.insert(bytes);
  }
  EXPECT_EQ(seen.size(), 8u);
}

TEST_F(SecretsTest, CreatedFileIsWholeAndOnlyItsOwners) {
  const auto file = Scratch(u"state\\secret");
  ASSERT_EQ(platform::CreateSecretFile(file, "abc\n"), platform::SecretFileCreation::Created);
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "abc\n");
  EXPECT_TRUE(platform::IsSecretFile(file));
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(SecretsTest, ExistingFileIsLeftAlone) {
  const auto file = Scratch(u"secret");
  ASSERT_EQ(platform::CreateSecretFile(file, "first"), platform::SecretFileCreation::Created);
  EXPECT_EQ(platform::CreateSecretFile(file, "second"), platform::SecretFileCreation::Existed);
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "first");
}

TEST_F(SecretsTest, FileOthersMayReadIsNoSecret) {
  const auto file = Scratch(u"open");
  std::ofstream(file) << "abc";
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  if (!testing::OnSimulatedDevice() && platform::IsSecretFile(file))
    GTEST_SKIP() << "this Wine keeps no access lists for files made without one";
  EXPECT_FALSE(platform::IsSecretFile(file));
  EXPECT_FALSE(platform::IsSecretFile(Scratch(u"missing")));
  EXPECT_FALSE(platform::IsSecretFile(file.parent_path()));
}

TEST_F(SecretsTest, OfTwoCreatorsOneWinsAndBothSeeItsToken) {
  const auto file = Scratch(u"service.token");
  std::array<host::TokenFile, 2> seen;
  std::vector<std::thread> creators;
  for (auto& result : seen) creators.emplace_back([&] { result = host::EnsureServiceToken(file); });
  for (auto& creator : creators) creator.join();
  ASSERT_TRUE(seen[0].token) << seen[0].problem;
  ASSERT_TRUE(seen[1].token) << seen[1].problem;
  EXPECT_EQ(*seen[0].token, *seen[1].token);
  EXPECT_EQ(seen[0].token->size(), host::kServiceTokenDigits);
}

const std::string kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kPin = "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";

struct TokenFileCase {
  const char* name;
  std::string contents;
  bool usable;
  std::optional<std::string> pin = std::nullopt;
  const char* said = "";  // in the problem of a file not usable
};

class TokenFileTest : public SecretsTest, public ::testing::WithParamInterface<TokenFileCase> {};

TEST_P(TokenFileTest, OnlyAWellFormedTokenIsTaken) {
  const auto file = Scratch(u"service.token");
  ASSERT_EQ(platform::CreateSecretFile(file, GetParam().contents), platform::SecretFileCreation::Created);
  const auto read = host::ReadServiceToken(file);
  EXPECT_EQ(read.token.has_value(), GetParam().usable) << read.problem;
  if (read.token) {
    EXPECT_EQ(*read.token, kToken);
    EXPECT_EQ(read.certificateSha256, GetParam().pin);
  } else {
    EXPECT_NE(read.problem.find(file.string()), std::string::npos) << read.problem;
    EXPECT_NE(read.problem.find(GetParam().said), std::string::npos) << read.problem;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Contents, TokenFileTest,
    ::testing::ValuesIn(std::vector<TokenFileCase>{
        {"WithNewline", kToken + "\n", true},
        {"WithCrLf", kToken + "\r\n", true},
        {"WithoutNewline", kToken, true},
        {"Empty", "", false},
        {"TooShort", "0123456789abcdef\n", false},
        {"UpperCase", "0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef\n", false},
        {"NotHex", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdeg\n", false},
        {"TokenNotFirst", "\n" + kToken + "\n", false},
        {"CertificatePinned", kToken + "\ncertificate sha256 " + kPin + "\n", true, kPin},
        {"CertificatePinnedWithCrLf", kToken + "\r\ncertificate sha256 " + kPin + "\r\n", true, kPin},
        {"FirstPinAmongOtherLines",
         kToken + "\n# paired 2026-01-31\ncertificate sha256 " + kPin + "\ncertificate sha256 " + kToken + "\n",
         true, kPin},
        {"PinNotInLowerCaseHex", kToken + "\ncertificate sha256 FEDCBA9876543210FEDCBA9876543210FEDCBA9876543210FEDCBA9876543210\n",
         false, std::nullopt, "without a SHA-256 digest"},
        {"PinCut", kToken + "\ncertificate sha256 " + kPin.substr(0, 63) + "\n", false, std::nullopt,
         "without a SHA-256 digest"},
        {"AsLargeAsATokenFileIs", kToken + "\n" + std::string(4096 - 65, '#'), true},
        {"LargerThanATokenFileIs", kToken + "\n" + std::string(4096 - 64, '#'), false, std::nullopt,
         "is larger than a token file is (4096 bytes)"},
    }),
    [](const auto& info) { return info.param.name; });

// Checked and read through one open file: a link to a good token file is
// none, nor is anything that is not a plain file.
TEST_F(SecretsTest, LinkToATokenFileIsRefused) {
  const auto file = Scratch(u"service.token");
  ASSERT_EQ(platform::CreateSecretFile(file, kToken + "\n"), platform::SecretFileCreation::Created);
  const auto link = Scratch(u"link.token");
  std::error_code error;
  fs::create_symlink(file, link, error);
  if (error) GTEST_SKIP() << "this system makes no symbolic links here: " << error.message();
  const auto read = host::ReadServiceToken(link);
  EXPECT_FALSE(read.token);
  EXPECT_NE(read.problem.find("is not a plain file that only its owner can read"), std::string::npos) << read.problem;
  EXPECT_FALSE(platform::IsSecretFile(link));
  EXPECT_EQ(platform::ReadSecretFile(link, 4096).reading, platform::FileReading::NotPlainFile);
  EXPECT_EQ(platform::ReadPlainFile(link, 4096).contents, kToken + "\n");
}

TEST(TokensEqualTest, OnlyTheSameTokenIsEqual) {
  const std::string token(64, 'a');
  EXPECT_TRUE(host::TokensEqual(token, token));
  EXPECT_FALSE(host::TokensEqual(token, std::string(63, 'a')));
  EXPECT_FALSE(host::TokensEqual(token, token + "a"));
  EXPECT_FALSE(host::TokensEqual(token, std::string(63, 'a') + "b"));
  EXPECT_FALSE(host::TokensEqual(token, ""));
}

}  // namespace
}  // namespace marvox
