#include "marvox/tls/session.h"

#include <array>
#include <cstring>
#include <optional>

#include "byte_queue.h"
#include "configuration_state.h"
#include "fingerprint.h"
#include "record_opening.h"
#include "session_failures.h"

namespace marvox::tls {

class SessionState {
public:
  explicit SessionState(std::shared_ptr<const ConfigurationState> configuration)
      : configuration_(std::move(configuration)) {
    mbedtls_ssl_init(&ssl_);
    if (const int code = mbedtls_ssl_setup(&ssl_, configuration_->settings.get()); code != 0) {
      failure_ = FailureOf(code, ssl_);
      return;
    }
    mbedtls_ssl_set_bio(&ssl_, this, &SessionState::SendToOutput, &SessionState::ReceiveFromInput, nullptr);
  }
  ~SessionState() { mbedtls_ssl_free(&ssl_); }
  SessionState(const SessionState&) = delete;
  SessionState& operator=(const SessionState&) = delete;

  Step Handshake();
  Step Read(std::vector<std::uint8_t>& into);
  Step Write(std::span<const std::uint8_t> plaintext);
  Step Close();

  ByteQueue input;
  ByteQueue output;
  bool inputEnded = false;

  bool Established() const { return established_; }
  std::string Version() const { return established_ ? mbedtls_ssl_get_version(&ssl_) : ""; }
  std::string CipherSuite() const { return established_ ? mbedtls_ssl_get_ciphersuite(&ssl_) : ""; }
  const tls::Failure& Failure() const {
    static const tls::Failure kNone;
    return failure_ ? *failure_ : kNone;
  }

private:
  static int SendToOutput(void* context, const unsigned char* bytes, std::size_t count);
  static int ReceiveFromInput(void* context, unsigned char* into, std::size_t wanted);

  // Whether the step should be tried again at once: mbedTLS asks for more
  // input after a record that gave it nothing to answer (a warning alert),
  // although more records may wait in the input.
  bool TookInput(std::size_t before) const { return input.Size() < before && input.Size() > 0; }
  // The client's check, as soon as the server's Certificate message has been
  // read and before anything of the client's key exchange is written.
  bool PinMatches();
  Step Fail(int code);
  Step Fail(tls::Failure failure);

  std::shared_ptr<const ConfigurationState> configuration_;
  mbedtls_ssl_context ssl_;
  std::optional<tls::Failure> failure_;
  bool sawTls_ = false;  // the peer's first bytes were a TLS record's
  bool notTls_ = false;
  bool pinChecked_ = false;
  bool established_ = false;
  bool closed_ = false;      // this side sent its close-notify
  bool peerClosed_ = false;  // the peer sent its close-notify
};

int SessionState::SendToOutput(void* context, const unsigned char* bytes, std::size_t count) {
  static_cast<SessionState*>(context)->output.Append({bytes, count});
  return static_cast<int>(count);
}

int SessionState::ReceiveFromInput(void* context, unsigned char* into, std::size_t wanted) {
  auto& session = *static_cast<SessionState*>(context);
  const auto pending = session.input.Pending();
  if (!session.sawTls_) {
    // Nothing is taken before the peer's first bytes show TLS, so that an
    // owner finds all that a plain peer sent.
    switch (OpeningOf(pending)) {
      case Opening::NotTls:
        session.notTls_ = true;
        return MBEDTLS_ERR_SSL_INVALID_RECORD;
      case Opening::TooFew:
        return session.inputEnded ? 0 : MBEDTLS_ERR_SSL_WANT_READ;
      case Opening::Tls:
        session.sawTls_ = true;
        break;
    }
  }
  if (pending.empty()) return session.inputEnded ? 0 : MBEDTLS_ERR_SSL_WANT_READ;
  const auto count = std::min(wanted, pending.size());
  std::memcpy(into, pending.data(), count);
  session.input.Take(count);
  return static_cast<int>(count);
}

Step SessionState::Handshake() {
  if (failure_) return Step::Failed;
  while (ssl_.state != MBEDTLS_SSL_HANDSHAKE_OVER) {
    const auto before = input.Size();
    const int code = mbedtls_ssl_handshake_step(&ssl_);
    if (code == MBEDTLS_ERR_SSL_WANT_READ) {
      if (TookInput(before)) continue;
      return Step::NeedsInput;
    }
    if (code != 0) return Fail(code);
    if (configuration_->IsClient() && !pinChecked_ && ssl_.state > MBEDTLS_SSL_SERVER_CERTIFICATE && !PinMatches()) {
      return Step::Failed;
    }
  }
  established_ = true;
  return Step::Done;
}

bool SessionState::PinMatches() {
  // The session being negotiated holds it until the handshake is over.
  const auto* shown = ssl_.session_negotiate ? ssl_.session_negotiate->peer_cert : nullptr;
  const auto presented = shown ? FingerprintOf(*shown) : std::string();
  const auto& pin = configuration_->pin;
  if (presented == pin) {
    pinChecked_ = true;
    return true;
  }
  mbedtls_ssl_send_alert_message(&ssl_, MBEDTLS_SSL_ALERT_LEVEL_FATAL, MBEDTLS_SSL_ALERT_MSG_BAD_CERT);
  Fail({FailureKind::WrongCertificate,
        shown ? "the service's certificate has the fingerprint " + presented + ", not the pinned " + pin
              : "the service showed no certificate, where the pinned one has the fingerprint " + pin,
        pin, presented});
  return false;
}

Step SessionState::Read(std::vector<std::uint8_t>& into) {
  if (failure_) return Step::Failed;
  if (peerClosed_) return Step::Ended;
  if (!established_) return Fail({FailureKind::Unusable, "a read before the TLS handshake was done"});
  const auto start = into.size();
  std::array<unsigned char, 1 << 14> record;
  for (;;) {
    const auto before = input.Size();
    const int code = mbedtls_ssl_read(&ssl_, record.data(), record.size());
    if (code > 0) {
      into.insert(into.end(), record.begin(), record.begin() + code);
      continue;
    }
    const bool gotSome = into.size() > start;
    if (code == MBEDTLS_ERR_SSL_WANT_READ) {
      if (TookInput(before)) continue;
      return gotSome ? Step::Done : Step::NeedsInput;
    }
    if (code == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY) {
      peerClosed_ = true;
      return gotSome ? Step::Done : Step::Ended;
    }
    // The plaintext that came before the failure is the owner's still; the
    // next step tells the failure.
    Fail(code == 0 ? MBEDTLS_ERR_SSL_CONN_EOF : code);
    return gotSome ? Step::Done : Step::Failed;
  }
}

Step SessionState::Write(std::span<const std::uint8_t> plaintext) {
  if (failure_) return Step::Failed;
  if (!established_) return Fail({FailureKind::Unusable, "a write before the TLS handshake was done"});
  if (closed_) return Fail({FailureKind::Unusable, "a write after the TLS session was closed"});
  while (!plaintext.empty()) {
    const int code = mbedtls_ssl_write(&ssl_, plaintext.data(), plaintext.size());
    if (code <= 0) return Fail(code);
    plaintext = plaintext.subspan(static_cast<std::size_t>(code));
  }
  return Step::Done;
}

Step SessionState::Close() {
  if (failure_) return Step::Failed;
  if (established_ && !closed_) {
    if (const int code = mbedtls_ssl_close_notify(&ssl_); code != 0) return Fail(code);
  }
  closed_ = true;
  return Step::Done;
}

Step SessionState::Fail(int code) {
  if (notTls_) {
    return Fail({FailureKind::NotTls, "the peer's first bytes are not TLS: it may speak the plain protocol"});
  }
  return Fail(FailureOf(code, ssl_));
}

Step SessionState::Fail(tls::Failure failure) {
  if (!failure_) failure_ = std::move(failure);
  return Step::Failed;
}

Session::Session(const ServerConfiguration& configuration)
    : state_(std::make_unique<SessionState>(configuration.state_)) {}
Session::Session(const ClientConfiguration& configuration)
    : state_(std::make_unique<SessionState>(configuration.state_)) {}
Session::~Session() = default;
Session::Session(Session&&) noexcept = default;
Session& Session::operator=(Session&&) noexcept = default;

std::span<std::uint8_t> Session::InputSpace(std::size_t bytes) { return state_->input.Room(bytes); }
void Session::CommitInput(std::size_t filled) { state_->input.Fill(filled); }
void Session::AddInput(std::span<const std::uint8_t> received) { state_->input.Append(received); }
void Session::EndInput() { state_->inputEnded = true; }
std::span<const std::uint8_t> Session::PendingInput() const { return state_->input.Pending(); }
std::span<const std::uint8_t> Session::Output() const { return state_->output.Pending(); }
void Session::TakeOutput(std::size_t count) { state_->output.Take(count); }

Step Session::Handshake() { return state_->Handshake(); }
Step Session::Read(std::vector<std::uint8_t>& into) { return state_->Read(into); }
Step Session::Write(std::span<const std::uint8_t> plaintext) { return state_->Write(plaintext); }
Step Session::Close() { return state_->Close(); }

bool Session::Established() const { return state_->Established(); }
std::string Session::Version() const { return state_->Version(); }
std::string Session::CipherSuite() const { return state_->CipherSuite(); }
const tls::Failure& Session::Failure() const { return state_->Failure(); }

}  // namespace marvox::tls
