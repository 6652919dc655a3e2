#include "tls_stream.h"

#include <algorithm>
#include <cstring>

namespace marvox::client {

TlsStream::TlsStream(SocketStream& socket, const tls::ClientConfiguration& settings)
    : socket_(socket), session_(settings) {}

void TlsStream::Flush() {
  const auto output = session_.Output();
  if (output.empty()) return;
  socket_.WriteAll(output);
  session_.TakeOutput(output.size());
}

void TlsStream::Receive() { session_.CommitInput(socket_.ReadSome(session_.InputSpace(tls::kLargestRecordBytes))); }

void TlsStream::Fail(const char* doing) {
  const auto& failure = session_.Failure();
  const auto at = "the device service at " + socket_.peer();
  switch (failure.kind) {
    case tls::FailureKind::WrongCertificate:
      throw ClientFailure(at + " showed a certificate with the fingerprint " + failure.presentedFingerprint +
                              ", but the token file pins " + failure.expectedFingerprint +
                              ": another program answers at that address, or the panel was set up again (then copy "
                              "its token file again); nothing was sent to it",
                          FailureKind::WrongPanel);
    case tls::FailureKind::NotTls:
      throw ClientFailure(at + " speaks plain protocol 1: give --plain or update it");
    default:
      throw ClientFailure("the TLS session with " + at + " failed while " + doing + ": " + failure.reason);
  }
}

void TlsStream::Handshake() {
  try {
    for (;;) {
      const auto step = session_.Handshake();
      Flush();
      if (step == tls::Step::Done) return;
      if (step == tls::Step::Failed) Fail("beginning");
      Receive();
    }
  } catch (const ClientFailure& failure) {
    if (failure.kind != FailureKind::Broken || !failure.system) throw;
    // A service at its limits closes a newcomer before its handshake ends.
    throw ClientFailure("the device service at " + socket_.peer() +
                            " closed the connection during the TLS handshake (the service may be at its connection "
                            "limit)",
                        FailureKind::Broken, failure.system);
  }
}

void TlsStream::WriteAll(std::span<const std::uint8_t> plaintext) {
  if (session_.Write(plaintext) != tls::Step::Done) Fail("sending");
  Flush();
}

void TlsStream::ReadExact(std::span<std::uint8_t> into) {
  while (plaintext_.size() - taken_ < into.size()) {
    switch (session_.Read(plaintext_)) {
      case tls::Step::Done: break;
      case tls::Step::NeedsInput: Receive(); break;
      case tls::Step::Ended:
        throw ClientFailure("the device service at " + socket_.peer() + " closed the connection", FailureKind::Broken,
                            asio::error::eof);
      case tls::Step::Failed: Fail("waiting for its answer");
    }
  }
  std::memcpy(into.data(), plaintext_.data() + taken_, into.size());
  taken_ += into.size();
  if (taken_ == plaintext_.size()) {
    plaintext_.clear();
    taken_ = 0;
  }
}

}  // namespace marvox::client
