#include "marvox/tls/credentials.h"

#include <mbedtls/md.h>

#include <memory>

#include "credentials_state.h"
#include "fingerprint.h"
#include "pem_blocks.h"

namespace marvox::tls {
namespace {

bool IsKeyLabel(std::string_view label) { return label == "EC PRIVATE KEY" || label == "PRIVATE KEY"; }

// Whether the certificate's key made its signature, which a change of any of
// its signed bytes breaks.
bool SignedByItsKey(mbedtls_x509_crt& certificate) {
  const auto* digest = mbedtls_md_info_from_type(certificate.sig_md);
  unsigned char hash[MBEDTLS_MD_MAX_SIZE] = {};
  return digest && mbedtls_md(digest, certificate.tbs.p, certificate.tbs.len, hash) == 0 &&
         mbedtls_pk_verify_ext(certificate.sig_pk, certificate.sig_opts, &certificate.pk,
                               certificate.sig_md, hash, mbedtls_md_get_size(digest), certificate.sig.p,
                               certificate.sig.len) == 0;
}

bool IsP256Key(const mbedtls_pk_context& key) {
  return mbedtls_pk_get_type(&key) == MBEDTLS_PK_ECKEY && mbedtls_pk_ec(key)->grp.id == MBEDTLS_ECP_DP_SECP256R1;
}

// PEM parsers of mbedTLS count the closing NUL in the length.
const unsigned char* PemBytes(const PemBlock& block) { return reinterpret_cast<const unsigned char*>(block.text.c_str()); }

struct Blocks {
  std::vector<PemBlock> all;
  ~Blocks() {
    for (auto& block : all) Zeroize(block.text);
  }
};

std::string Pick(const Blocks& blocks, const PemBlock*& key, const PemBlock*& certificate) {
  for (const auto& block : blocks.all) {
    if (IsKeyLabel(block.label)) {
      if (key) return "more than one private key";
      key = &block;
    } else if (block.label == "CERTIFICATE") {
      if (certificate) return "more than one certificate";
      certificate = &block;
    } else {
      return "a PEM block of another kind (\"" + block.label +
             "\"); a key must be \"EC PRIVATE KEY\" or \"PRIVATE KEY\", without a passphrase";
    }
  }
  if (!key) return "no private key";
  if (!certificate) return "no certificate";
  return {};
}

}  // namespace

const std::string& Credentials::Pem() const { return state_->pem; }
const std::string& Credentials::Fingerprint() const { return state_->fingerprint; }

Outcome<Credentials> LoadCredentials(std::string_view pem) {
  auto split = SplitPem(pem);
  Blocks blocks{std::move(split.blocks)};
  if (!split.problem.empty()) return {{}, split.problem};
  const PemBlock* key = nullptr;
  const PemBlock* certificate = nullptr;
  if (auto problem = Pick(blocks, key, certificate); !problem.empty()) return {{}, problem};

  auto state = std::make_shared<CredentialsState>();
  if (const int code = mbedtls_x509_crt_parse(state->certificate.get(), PemBytes(*certificate), certificate->text.size() + 1);
      code != 0) {
    return {{}, "the certificate cannot be read: " + MbedtlsWords(code)};
  }
  if (!SignedByItsKey(*state->certificate.get())) {
    return {{}, "the certificate's signature is not its key's: it was changed, or it is not self-signed"};
  }
  if (const int code = mbedtls_pk_parse_key(state->key.get(), PemBytes(*key), key->text.size() + 1, nullptr, 0);
      code != 0) {
    return {{}, "the private key cannot be read: " + MbedtlsWords(code)};
  }
  if (!IsP256Key(*state->key.get())) return {{}, "the private key is not a P-256 (secp256r1) key"};
  if (mbedtls_pk_check_pair(&state->certificate->pk, state->key.get()) != 0) {
    return {{}, "the certificate is not the private key's"};
  }
  state->pem = pem;
  state->fingerprint = FingerprintOf(*state->certificate.get());
  return {Credentials(std::move(state)), {}};
}

}  // namespace marvox::tls
