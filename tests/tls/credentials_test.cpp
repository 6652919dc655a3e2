#include <gtest/gtest.h>

#include <functional>

#include "marvox/tls/configuration.h"
#include "marvox/tls/credentials.h"

namespace marvox {
namespace {

// A P-384 key, which the service never uses, made for this test by OpenSSL.
constexpr const char* kP384Key = R"(-----BEGIN EC PRIVATE KEY-----
MIGkAgEBBDA5mTpK4gA/5Uup33BJub7cPpdBb1Z1NF+Yoy8BDvmVkUWmoBT95lqg
4w+kPrJfnMugBwYFK4EEACKhZANiAATXpitqVN55AE2LQ5A9NmItN7dh9o0BqV5F
hJ1bsD2RL4kvCUZ4sJfzyZmnNa7WfyGoT9JFLv0Q/1yYK4wofHvACyKLbONQllNn
iSB2RMkjnutNButrVnzfnjcQqN77BIw=
-----END EC PRIVATE KEY-----
)";

struct Parts {
  std::string key;
  std::string certificate;
};

// The key block and the certificate block of made credentials.
Parts PartsOf(const tls::Credentials& credentials) {
  const auto& pem = credentials.Pem();
  const auto certificate = pem.find("-----BEGIN CERTIFICATE-----");
  return {pem.substr(0, certificate), pem.substr(certificate)};
}

// Two sets of credentials, made once for the suite.
class CredentialsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    for (auto* made : {&first_, &second_}) {
      auto outcome = tls::MakeCredentials();
      ASSERT_TRUE(outcome.made) << outcome.problem;
      *made = std::move(outcome.made);
    }
  }
  static void TearDownTestSuite() {
    first_.reset();
    second_.reset();
  }
  static inline std::optional<tls::Credentials> first_;
  static inline std::optional<tls::Credentials> second_;
};

TEST_F(CredentialsTest, MadeOnesLoadBackFromTheirTextWithTheSameFingerprint) {
  ASSERT_TRUE(first_ && second_);
  EXPECT_TRUE(tls::IsFingerprint(first_->Fingerprint())) << first_->Fingerprint();
  EXPECT_NE(first_->Fingerprint(), second_->Fingerprint());
  const auto loaded = tls::LoadCredentials(first_->Pem());
  ASSERT_TRUE(loaded.made) << loaded.problem;
  EXPECT_EQ(loaded.made->Fingerprint(), first_->Fingerprint());
  EXPECT_EQ(loaded.made->Pem(), first_->Pem());
}

TEST_F(CredentialsTest, BlocksLoadInEitherOrderWithTextAroundThemAndLinesEndingInCrLf) {
  ASSERT_TRUE(first_);
  const auto parts = PartsOf(*first_);
  auto text = "made by hand\n" + parts.certificate + "\n" + parts.key + "the end\n";
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) text.insert(at, "\r");
  const auto loaded = tls::LoadCredentials(text);
  ASSERT_TRUE(loaded.made) << loaded.problem;
  EXPECT_EQ(loaded.made->Fingerprint(), first_->Fingerprint());
}

struct Refusal {
  const char* name;
  std::function<std::string(const Parts& first, const Parts& second)> text;
  const char* problem;
};

// The block with the at-th character of its base64 text changed into another.
std::string Damaged(std::string block, std::size_t at) {
  auto& character = block[block.find('\n') + 1 + at];
  character = character == 'A' ? 'B' : 'A';
  return block;
}

class RefusedCredentials : public CredentialsTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedCredentials, AreRefusedWithTheReason) {
  ASSERT_TRUE(first_ && second_);
  const auto loaded = tls::LoadCredentials(GetParam().text(PartsOf(*first_), PartsOf(*second_)));
  EXPECT_FALSE(loaded.made);
  EXPECT_NE(loaded.problem.find(GetParam().problem), std::string::npos) << loaded.problem;
}

const Refusal kRefusals[] = {
    {"Empty", [](const Parts&, const Parts&) { return std::string(); }, "no private key"},
    {"KeyAlone", [](const Parts& first, const Parts&) { return first.key; }, "no certificate"},
    {"CertificateAlone", [](const Parts& first, const Parts&) { return first.certificate; }, "no private key"},
    {"TwoCertificates", [](const Parts& first, const Parts& second) { return first.key + first.certificate + second.certificate; },
     "more than one certificate"},
    {"TwoKeys", [](const Parts& first, const Parts& second) { return first.key + second.key + first.certificate; },
     "more than one private key"},
    {"KeyOfAnotherCertificate", [](const Parts& first, const Parts& second) { return first.key + second.certificate; },
     "the certificate is not the private key's"},
    {"KeyNotOfP256", [](const Parts& first, const Parts&) { return kP384Key + first.certificate; },
     "not a P-256 (secp256r1) key"},
    {"CutShort", [](const Parts& first, const Parts&) { return first.key + first.certificate.substr(0, 200); },
     "\"CERTIFICATE\" is not ended"},
    {"EndedUnderAnotherLabel",
     [](const Parts& first, const Parts&) {
       auto certificate = first.certificate;
       certificate.replace(certificate.find("END CERTIFICATE"), 15, "END X509 CRL");
       return first.key + certificate;
     },
     "ends as \"X509 CRL\""},
    {"DamagedCertificate", [](const Parts& first, const Parts&) { return first.key + Damaged(first.certificate, 0); },
     "the certificate cannot be read"},
    // Its serial number, which leaves it readable.
    {"CertificateChangedInItsSignedPart",
     [](const Parts& first, const Parts&) { return first.key + Damaged(first.certificate, 30); },
     "the certificate's signature is not its key's"},
    {"DamagedKey", [](const Parts& first, const Parts&) { return Damaged(first.key, 0) + first.certificate; },
     "the private key cannot be read"},
    {"KeyWithAPassphrase",
     [](const Parts& first, const Parts&) {
       auto key = first.key;
       for (auto at = key.find("EC PRIVATE KEY"); at != std::string::npos; at = key.find("EC PRIVATE KEY", at + 1)) {
         key.replace(at, 2, "ENCRYPTED");
       }
       return key + first.certificate;
     },
     "a PEM block of another kind (\"ENCRYPTED PRIVATE KEY\")"},
};

INSTANTIATE_TEST_SUITE_P(Texts, RefusedCredentials, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

struct PinCase {
  const char* name;
  std::string pin;
  bool accepted;
};

class Pins : public ::testing::TestWithParam<PinCase> {};

TEST_P(Pins, AreTakenOnlyAsFingerprintsAreWritten) {
  EXPECT_EQ(tls::IsFingerprint(GetParam().pin), GetParam().accepted);
  const auto configuration = tls::ClientConfiguration::Make(GetParam().pin);
  EXPECT_EQ(configuration.made.has_value(), GetParam().accepted) << configuration.problem;
  if (!GetParam().accepted) {
    EXPECT_NE(configuration.problem.find("64 lower-case hex digits"), std::string::npos) << configuration.problem;
  }
}

const PinCase kPins[] = {
    {"LowerCaseHex", std::string(32, 'a') + std::string(32, '7'), true},
    {"UpperCaseHex", std::string(32, 'A') + std::string(32, '7'), false},
    {"OneDigitShort", std::string(63, 'a'), false},
    {"OneDigitLong", std::string(65, 'a'), false},
    {"NotHex", std::string(63, 'a') + "g", false},
    {"WithColons", "aa:" + std::string(61, 'a'), false},
};

INSTANTIATE_TEST_SUITE_P(Texts, Pins, ::testing::ValuesIn(kPins), [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marvox
