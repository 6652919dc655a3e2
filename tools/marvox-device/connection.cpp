#include "connection.h"

#include "marvox/host/service_token.h"

namespace marvox::service {

using protocol::ErrorCode;
using Outcome = ConnectionStream::Outcome;

namespace {

// What a client of the plain protocol is told by a service that speaks TLS.
// What a connection that showed a token since renewed is told before it ends.
constexpr const char* kTokenRenewed = "the device's token was renewed: copy its token file again";
constexpr const char* kTlsOnly =
    "this service speaks TLS, protocol 2: leave out --plain (plain = yes in bridge.ini), or update this client; "
    "the token file must hold the service's certificate line";

std::optional<tls::Session> SessionFor(const ServiceCredentials& credentials) {
  if (!credentials.tls) return std::nullopt;
  return tls::Session(*credentials.tls);
}

}  // namespace

Connection::Connection(asio::ip::tcp::socket socket, ServiceContext& context,
                       std::shared_ptr<const ServiceCredentials> credentials, std::uint64_t number)
    : stream_(std::move(socket), context.stopping, SessionFor(*credentials)),
      context_(context),
      credentials_(std::move(credentials)),
      version_(credentials_->tls ? protocol::kTlsVersion : protocol::kPlainVersion),
      number_(number) {}

void Connection::Log(const std::string& text) const { context_.log.Line("[" + std::to_string(number_) + "] " + text); }

void Connection::Refuse(ErrorCode code, const std::string& why) {
  Log("closing: " + why);
  // One try: the network thread that refuses waits for no client.
  if (!stream_.Encrypted() || stream_.Established()) stream_.Write(protocol::EncodeError(code, why), Clock::now());
  stream_.Close();
}

Clock::time_point Connection::Deadline() const {
  return authenticated_ ? IdleDeadline() : std::min(IdleDeadline(), started_ + context_.limits.helloTimeout);
}

bool Connection::TokenRenewed() const {
  return authenticated_ && context_.tokenGeneration != credentials_->tokenGeneration;
}

void Connection::Serve() {
  stream_.Ready();
  const auto peer = stream_.Peer();
  Log("connected from " + peer.address().to_string() + ":" + std::to_string(peer.port()));
  if (stream_.Encrypted() && !stream_.Established() && !Handshake()) return;
  for (;;) {
    // Once the service stops, calls sent but not begun are not run.
    if (context_.stopping) return (void)End(ErrorCode::ShuttingDown, protocol::Describe(ErrorCode::ShuttingDown));
    if (TokenRenewed()) return (void)End(ErrorCode::AuthenticationFailed, kTokenRenewed);
    const auto frame = NextFrame();
    if (!frame || !OnFrame(static_cast<protocol::FrameKind>((*frame)[0]), frame->subspan(1))) return;
    stream_.Consume(protocol::kHeaderBytes + frame->size());
  }
}

bool Connection::OnFrame(protocol::FrameKind kind, std::span<const std::uint8_t> body) {
  if (!authenticated_)
    return kind == protocol::FrameKind::Hello ? OnHello(body)
                                              : End(ErrorCode::MalformedFrame, "the first frame must be a hello");
  return kind == protocol::FrameKind::Call ? OnCall(body)
                                           : End(ErrorCode::MalformedFrame, "after the hello only calls are sent");
}

// The hello timeout covers the handshake too; a handshake that fails or does
// not finish in it is closed without an answer, which only TLS could carry.
bool Connection::Handshake() {
  const auto outcome = stream_.Handshake(Deadline());
  if (outcome == Outcome::Done) {
    handshakeEnded_ = Clock::now();
    return true;
  }
  if (outcome == Outcome::Failed && stream_.TlsFailure().kind == tls::FailureKind::NotTls) {
    AnswerPlainPeer();
    return false;
  }
  switch (outcome) {
    case Outcome::TimedOut: Log("closing: no TLS handshake in time"); break;
    case Outcome::Stopping: Log("closing: the service is shutting down"); break;
    case Outcome::Ended: Log("the client closed the connection during the TLS handshake"); break;
    default: Log("closing: the TLS handshake failed: " + stream_.Problem()); break;
  }
  stream_.Close();
  return false;
}

void Connection::AnswerPlainPeer() {
  stream_.SpeakPlain();
  // Its hello is taken whole first (within the hello timeout), so that the
  // answer does not meet a reset for bytes left unread.
  const auto deadline = Deadline();
  if (stream_.Buffer(protocol::kHeaderBytes, deadline) == Outcome::Done) {
    const auto length = protocol::FrameLength(stream_.Front(protocol::kHeaderBytes).first<protocol::kHeaderBytes>());
    if (length <= protocol::kMaxHelloFrame) stream_.Buffer(protocol::kHeaderBytes + length, deadline);
  }
  End(ErrorCode::UnsupportedVersion, kTlsOnly);
}

Newcoming Connection::LookForTheToken() {
  if (stream_.Encrypted() && !stream_.Established()) {
    switch (stream_.HandshakeArrived()) {
      case tls::Step::Done: handshakeEnded_ = Clock::now(); break;
      case tls::Step::Failed:
        if (stream_.TlsFailure().kind == tls::FailureKind::NotTls) {
          stream_.SpeakPlain();
          Refuse(ErrorCode::UnsupportedVersion, kTlsOnly);
        } else {
          Log("closing: the TLS handshake failed: " + stream_.Problem());
          stream_.Close();
        }
        return Newcoming::Ended;
      default: return Newcoming::Waits;
    }
  }
  return ShowedTheToken() ? Newcoming::ShowedTheToken : Newcoming::Waits;
}

bool Connection::ShowedTheToken() {
  stream_.BufferArrived();
  if (stream_.buffered() < protocol::kHeaderBytes) return false;
  const auto length = protocol::FrameLength(stream_.Front(protocol::kHeaderBytes).first<protocol::kHeaderBytes>());
  if (length == 0 || length > protocol::kMaxHelloFrame || stream_.buffered() < protocol::kHeaderBytes + length)
    return false;
  const auto frame = stream_.Front(protocol::kHeaderBytes + length).subspan(protocol::kHeaderBytes);
  return frame[0] == static_cast<std::uint8_t>(protocol::FrameKind::Hello) && !HelloRefusal(frame.subspan(1));
}

// The client has the idle timeout for each frame it sends, and the hello
// timeout from the start for its hello; the time a call runs does not count.
std::optional<std::span<const std::uint8_t>> Connection::NextFrame() {
  const auto deadline = Deadline();
  if (const auto got = stream_.Buffer(protocol::kHeaderBytes, deadline); got != Outcome::Done) {
    Interrupted(got, stream_.buffered() > 0);
    return std::nullopt;
  }
  const auto length = protocol::FrameLength(stream_.Front(protocol::kHeaderBytes).first<protocol::kHeaderBytes>());
  if (length == 0) {
    End(ErrorCode::MalformedFrame, "a frame holds at least its kind");
    return std::nullopt;
  }
  // Nothing larger than a hello is waited for, or kept, for a client without the token.
  if (!authenticated_ && length > protocol::kMaxHelloFrame) {
    End(ErrorCode::MalformedFrame,
        "a frame before the hello holds at most " + std::to_string(protocol::kMaxHelloFrame) + " bytes");
    return std::nullopt;
  }
  if (length > context_.limits.maxFrame) {
    End(ErrorCode::FrameTooLarge, "a frame of " + std::to_string(length) + " bytes is over the limit of " +
                                      std::to_string(context_.limits.maxFrame));
    return std::nullopt;
  }
  if (const auto got = stream_.Buffer(protocol::kHeaderBytes + length, deadline); got != Outcome::Done) {
    Interrupted(got, true);
    return std::nullopt;
  }
  return stream_.Front(protocol::kHeaderBytes + length).subspan(protocol::kHeaderBytes);
}

std::optional<std::pair<ErrorCode, std::string>> Connection::HelloRefusal(std::span<const std::uint8_t> body) const {
  const auto hello = protocol::DecodeHello(body);
  if (!hello) return std::pair{ErrorCode::MalformedFrame, std::string("the hello is malformed")};
  if (hello->version != version_)
    return std::pair{ErrorCode::UnsupportedVersion, "this service speaks protocol version " + std::to_string(version_) +
                                                        (stream_.Encrypted() ? " inside TLS" : " in plain text")};
  if (!host::TokensEqual(credentials_->token, hello->token))
    return std::pair{ErrorCode::AuthenticationFailed, protocol::Describe(ErrorCode::AuthenticationFailed)};
  return std::nullopt;
}

bool Connection::OnHello(std::span<const std::uint8_t> body) {
  if (const auto refusal = HelloRefusal(body)) return End(refusal->first, refusal->second);
  authenticated_ = true;
  context_.authenticated(number_);
  Log("authenticated");
  return Send(protocol::EncodeWelcome(version_));
}

bool Connection::OnCall(std::span<const std::uint8_t> body) {
  // A call that came while the token was renewed is not run.
  if (TokenRenewed()) return End(ErrorCode::AuthenticationFailed, kTokenRenewed);
  const auto decoded = protocol::DecodeCall(body);
  if (const auto* refusal = std::get_if<ErrorCode>(&decoded)) return End(*refusal, protocol::Describe(*refusal));
  const auto& call = std::get<protocol::Call>(decoded);
  const auto* known = FindRemoteCall(call.name);
  const auto refusal = !known ? ErrorCode::UnknownCall
                              : !context_.module.Has(*known) ? ErrorCode::CallUnavailable : ErrorCode{};
  if (refusal != ErrorCode{}) {
    Log("refused the call " + Printable(call.name) + ": " + protocol::Describe(refusal));
    return Send(protocol::EncodeError(refusal, protocol::Describe(refusal)));
  }
  return RunCall(*known, call.request);
}

bool Connection::RunCall(const RemoteCallInfo& call, std::span<const std::uint8_t> request) {
  protocol::Bytes answer;
  try {
    const auto started = Clock::now();
    const auto outcome = context_.module.Invoke(call, request);
    context_.log.Call(number_, call.name, request, outcome, Clock::now() - started);
    // Nothing of a reply block the host could not read safely reaches the client.
    answer = outcome.replyWithheld ? protocol::EncodeError(ErrorCode::ContractBroken,
                                                           protocol::Describe(ErrorCode::ContractBroken))
                                   : protocol::EncodeReply(outcome.reply);
  } catch (const std::exception& error) {
    Log("the call " + std::string(call.name) + " failed: " + error.what());
    answer = protocol::EncodeError(ErrorCode::CallFailed, protocol::Describe(ErrorCode::CallFailed));
  }
  return Send(answer);
}

// The client has the idle timeout to take each frame it is sent.
bool Connection::Send(const protocol::Bytes& frame) {
  switch (stream_.Write(frame, IdleDeadline())) {
    case Outcome::Done: return true;
    case Outcome::TimedOut: Log("the client took no reply for too long"); break;
    default: Log("the client went away before taking a reply"); break;
  }
  stream_.Close();
  return false;
}

bool Connection::End(ErrorCode code, const std::string& why) {
  Log("closing: " + why);
  stream_.Write(protocol::EncodeError(code, why), IdleDeadline());
  stream_.Close();
  return false;
}

void Connection::Interrupted(Outcome outcome, bool insideFrame) {
  if (outcome == Outcome::TimedOut)
    return (void)End(ErrorCode::IdleTimeout,
                     authenticated_ ? protocol::Describe(ErrorCode::IdleTimeout) : "no hello came in time");
  if (outcome == Outcome::Stopping) return (void)End(ErrorCode::ShuttingDown, protocol::Describe(ErrorCode::ShuttingDown));
  if (outcome == Outcome::Ended && !insideFrame) Log("the client closed the connection");
  else Log(std::string("the connection ended") + (insideFrame ? " inside a frame: " : ": ") +
           (outcome == Outcome::Ended ? "the client closed it" : stream_.Problem()));
  stream_.Close();
}

}  // namespace marvox::service
