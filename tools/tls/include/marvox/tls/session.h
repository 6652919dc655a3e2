#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "marvox/tls/configuration.h"

// One TLS connection over a transport that its owner drives: the owner puts
// the bytes it received into the session's input, sends what the session
// left in its output, and calls steps that never wait. So a connection
// thread that reads its socket in slices, a network thread that runs many
// handshakes step by step, and an asio client with a deadline all use it
// alike. A session is used by one thread at a time; one moved from may only
// be destroyed or assigned to.
namespace marvox::tls {

// Room for the largest record any peer may send: an owner that receives this
// much at once reads ahead of the session (under Wine each receive costs a
// round trip to the wineserver).
inline constexpr std::size_t kLargestRecordBytes = 5 + (1 << 14) + 2048;

enum class Step {
  Done,        // the step has finished
  NeedsInput,  // the step goes on when more bytes of the peer have arrived
  Ended,       // reading only: the peer closed the session (its close-notify)
  Failed,      // the session is over: see Failure()
};

enum class FailureKind {
  None,              // no step has failed
  NotTls,            // the peer's first bytes are no TLS record: a peer of the plain protocol, or another program
  WrongCertificate,  // client: the server showed another certificate than the pinned one
  PeerRefused,       // the peer ended the session with a fatal alert: it refused what this side offered or sent
                     // (a peer of OpenSSL answers so this side's refusal to renegotiate)
  Refused,           // this side refused what the peer offered or sent: no version or cipher suite in common,
                     // a malformed or unexpected message (and told the peer with an alert)
  ConnectionEnded,   // the transport ended (EndInput) before the session was closed
  Unusable,          // this side cannot go on: no memory, no random numbers, a step out of turn
};

struct Failure {
  FailureKind kind = FailureKind::None;
  std::string reason;  // in words, for logs and users; never holds a secret
  // WrongCertificate: the pin, and the fingerprint of the certificate shown.
  std::string expectedFingerprint;
  std::string presentedFingerprint;
};

class SessionState;

class Session {
public:
  explicit Session(const ServerConfiguration& configuration);
  explicit Session(const ClientConfiguration& configuration);
  ~Session();
  Session(Session&&) noexcept;
  Session& operator=(Session&&) noexcept;

  // The transport's side. Received bytes go into InputSpace(n), of which
  // CommitInput tells how many were filled; or AddInput copies them in.
  std::span<std::uint8_t> InputSpace(std::size_t bytes);
  void CommitInput(std::size_t filled);
  void AddInput(std::span<const std::uint8_t> received);
  // The peer will send nothing more.
  void EndInput();
  // The received bytes the session has not taken yet. After NotTls these are
  // all that the peer sent, for an owner that answers a plain peer.
  std::span<const std::uint8_t> PendingInput() const;
  // The bytes to send, in order, until TakeOutput(count) says that the first
  // count of them went out.
  std::span<const std::uint8_t> Output() const;
  void TakeOutput(std::size_t count);

  // The steps. Nothing of Write leaves before the handshake is done, and a
  // client's handshake is done only with the pinned certificate.
  Step Handshake();
  // Appends the plaintext that the input holds to into: Done when some came.
  Step Read(std::vector<std::uint8_t>& into);
  // Takes all of plaintext, as records in the output.
  Step Write(std::span<const std::uint8_t> plaintext);
  // Puts the close-notify into the output; Write fails after it.
  Step Close();

  bool Established() const;
  // Once established: "TLSv1.2" and the cipher suite's name, such as
  // "TLS-ECDHE-ECDSA-WITH-AES-128-GCM-SHA256".
  std::string Version() const;
  std::string CipherSuite() const;
  // What ended the session once a step answered Failed; kind None before.
  const tls::Failure& Failure() const;

private:
  std::unique_ptr<SessionState> state_;
};

}  // namespace marvox::tls
