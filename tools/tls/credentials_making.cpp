#include <mbedtls/bignum.h>
#include <mbedtls/ecp.h>
#include <mbedtls/platform_util.h>
#include <mbedtls/x509_crt.h>

#include <array>

#include "credentials_state.h"
#include "marvox/tls/credentials.h"
#include "random_generator.h"

namespace marvox::tls {
namespace {

using CertificateWriter = Owned<mbedtls_x509write_cert, mbedtls_x509write_crt_init, mbedtls_x509write_crt_free>;
using Number = Owned<mbedtls_mpi, mbedtls_mpi_init, mbedtls_mpi_free>;

constexpr const char* kName = "CN=marvox-remote device service";
// Far apart: clients trust the certificate by its fingerprint and ignore its dates.
constexpr const char* kValidFrom = "20000101000000";
constexpr const char* kValidUntil = "99991231235959";

// The PEM text that write(buffer, size) leaves, NUL-terminated, in buffer.
template <typename Write>
int WritePem(std::string& pem, Write write) {
  std::array<unsigned char, 4096> buffer{};
  const int code = write(buffer.data(), buffer.size());
  if (code == 0) pem.append(reinterpret_cast<const char*>(buffer.data()));
  mbedtls_platform_zeroize(buffer.data(), buffer.size());
  return code;
}

int WriteCertificate(mbedtls_pk_context& key, mbedtls_ctr_drbg_context* generator, std::string& pem) {
  CertificateWriter certificate;
  Number serial;
  // A positive serial of 127 random bits.
  std::array<unsigned char, 16> serialBytes{};
  int code = mbedtls_ctr_drbg_random(generator, serialBytes.data(), serialBytes.size());
  serialBytes[0] &= 0x7F;
  if (code == 0) code = mbedtls_mpi_read_binary(serial.get(), serialBytes.data(), serialBytes.size());
  if (code == 0) code = mbedtls_x509write_crt_set_serial(certificate.get(), serial.get());
  mbedtls_x509write_crt_set_version(certificate.get(), MBEDTLS_X509_CRT_VERSION_3);
  mbedtls_x509write_crt_set_md_alg(certificate.get(), MBEDTLS_MD_SHA256);
  mbedtls_x509write_crt_set_subject_key(certificate.get(), &key);
  mbedtls_x509write_crt_set_issuer_key(certificate.get(), &key);
  if (code == 0) code = mbedtls_x509write_crt_set_subject_name(certificate.get(), kName);
  if (code == 0) code = mbedtls_x509write_crt_set_issuer_name(certificate.get(), kName);
  if (code == 0) code = mbedtls_x509write_crt_set_validity(certificate.get(), kValidFrom, kValidUntil);
  if (code == 0) code = mbedtls_x509write_crt_set_basic_constraints(certificate.get(), 0, -1);
  if (code == 0) code = mbedtls_x509write_crt_set_key_usage(certificate.get(), MBEDTLS_X509_KU_DIGITAL_SIGNATURE);
  if (code != 0) return code;
  return WritePem(pem, [&](unsigned char* buffer, std::size_t size) {
    return mbedtls_x509write_crt_pem(certificate.get(), buffer, size, mbedtls_ctr_drbg_random, generator);
  });
}

}  // namespace

Outcome<Credentials> MakeCredentials() {
  auto* generator = ProcessGenerator();
  if (!generator) return {{}, kNoRandomNumbers};
  Key key;
  int code = mbedtls_pk_setup(key.get(), mbedtls_pk_info_from_type(MBEDTLS_PK_ECKEY));
  if (code == 0) {
    code = mbedtls_ecp_gen_key(MBEDTLS_ECP_DP_SECP256R1, mbedtls_pk_ec(*key.get()), mbedtls_ctr_drbg_random, generator);
  }
  std::string pem;
  if (code == 0) {
    code = WritePem(pem, [&](unsigned char* buffer, std::size_t size) {
      return mbedtls_pk_write_key_pem(key.get(), buffer, size);
    });
  }
  if (code == 0) code = WriteCertificate(*key.get(), generator, pem);
  auto made = code == 0 ? LoadCredentials(pem) : Outcome<Credentials>{{}, "no key could be made: " + MbedtlsWords(code)};
  Zeroize(pem);
  return made;
}

}  // namespace marvox::tls
