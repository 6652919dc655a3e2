#include "connection.h"

#include "marvox/host/service_token.h"

namespace marvox::service {

using protocol::ErrorCode;

Connection::Connection(asio::ip::tcp::socket socket, ServiceContext& context, std::uint64_t number)
    : socket_(std::move(socket)), deadline_(context.io), context_(context), number_(number) {}

Connection::~Connection() {
  if (!closed_) context_.closed(number_);
}

void Connection::Log(const std::string& text) const { context_.log.Line("[" + std::to_string(number_) + "] " + text); }

void Connection::Start() {
  asio::error_code ignored;
  const auto peer = socket_.remote_endpoint(ignored);
  Log("connected from " + peer.address().to_string() + ":" + std::to_string(peer.port()));
  ReadFrame();
}

void Connection::Turn(ErrorCode why) { End(why, protocol::Describe(why)); }

void Connection::Shutdown() {
  shuttingDown_ = true;
  if (!busy_ && !writing_) End(ErrorCode::shuttingDown, protocol::Describe(ErrorCode::shuttingDown));
}

// The client has the idle timeout for each frame it sends and for taking
// each frame it is sent; the time a call runs does not count.
void Connection::Arm() {
  const auto armed = ++armed_;
  deadline_.expires_after(context_.limits.idleTimeout);
  deadline_.async_wait([self = shared_from_this(), armed](const asio::error_code& error) {
    // A wait that expired just as it was disarmed is stale.
    if (error || self->closed_ || armed != self->armed_) return;
    if (self->writing_) {
      self->Log("the client took no reply for too long");
      self->Close();
    } else {
      self->End(ErrorCode::idleTimeout, protocol::Describe(ErrorCode::idleTimeout));
    }
  });
}

void Connection::Disarm() {
  ++armed_;
  deadline_.cancel();
}

void Connection::ReadFrame() {
  if (shuttingDown_) return End(ErrorCode::shuttingDown, protocol::Describe(ErrorCode::shuttingDown));
  Arm();
  asio::async_read(socket_, asio::buffer(header_),
                   [self = shared_from_this()](const asio::error_code& error, std::size_t) { self->OnHeader(error); });
}

void Connection::OnHeader(const asio::error_code& error) {
  if (ending_ || closed_) return;
  if (error) return Lost(error, false);
  const auto length = protocol::FrameLength(header_);
  if (length == 0) return End(ErrorCode::malformedFrame, "a frame holds at least its kind");
  // Nothing larger than a hello is read, or kept in memory, for a client without the token.
  if (!authenticated_ && length > protocol::kMaxHelloFrame)
    return End(ErrorCode::malformedFrame,
               "a frame before the hello holds at most " + std::to_string(protocol::kMaxHelloFrame) + " bytes");
  if (length > context_.limits.maxFrame)
    return End(ErrorCode::frameTooLarge,
               "a frame of " + std::to_string(length) + " bytes is over the limit of " +
                   std::to_string(context_.limits.maxFrame));
  frame_.clear();
  frameLength_ = length;
  ReadBodyPart();
}

// The frame's buffer grows with the bytes that have arrived: a client that
// announces a large frame and stalls costs what it sent.
void Connection::ReadBodyPart() {
  const auto had = frame_.size();
  frame_.resize(had + std::min<std::size_t>(frameLength_ - had, kBodyPartBytes));
  asio::async_read(socket_, asio::buffer(frame_.data() + had, frame_.size() - had),
                   [self = shared_from_this()](const asio::error_code& error, std::size_t) { self->OnBody(error); });
}

void Connection::OnBody(const asio::error_code& error) {
  if (ending_ || closed_) return;
  if (error) return Lost(error, true);
  if (frame_.size() < frameLength_) return ReadBodyPart();
  Disarm();
  const auto kind = static_cast<protocol::FrameKind>(frame_[0]);
  const std::span<const std::uint8_t> body(frame_.data() + 1, frame_.size() - 1);
  if (!authenticated_) {
    if (kind != protocol::FrameKind::hello) return End(ErrorCode::malformedFrame, "the first frame must be a hello");
    return OnHello(body);
  }
  if (kind != protocol::FrameKind::call) return End(ErrorCode::malformedFrame, "after the hello only calls are sent");
  OnCall(body);
}

void Connection::OnHello(std::span<const std::uint8_t> body) {
  const auto hello = protocol::DecodeHello(body);
  if (!hello) return End(ErrorCode::malformedFrame, "the hello is malformed");
  if (hello->version != protocol::kVersion)
    return End(ErrorCode::unsupportedVersion,
               "this service speaks protocol version " + std::to_string(protocol::kVersion));
  if (!host::TokensEqual(context_.token, hello->token))
    return End(ErrorCode::authenticationFailed, protocol::Describe(ErrorCode::authenticationFailed));
  authenticated_ = true;
  Log("authenticated");
  Send(protocol::EncodeWelcome(), [this] { ReadFrame(); });
}

void Connection::OnCall(std::span<const std::uint8_t> body) {
  auto decoded = protocol::DecodeCall(body);
  if (const auto* refusal = std::get_if<ErrorCode>(&decoded)) return End(*refusal, protocol::Describe(*refusal));
  auto& call = std::get<protocol::Call>(decoded);
  const auto* known = FindRemoteCall(call.name);
  const auto refusal = !known ? ErrorCode::unknownCall
                              : !context_.module.Has(*known) ? ErrorCode::callUnavailable : ErrorCode{};
  if (refusal != ErrorCode{}) {
    Log("refused the call " + Printable(call.name) + ": " + protocol::Describe(refusal));
    return Send(protocol::EncodeError(refusal, protocol::Describe(refusal)), [this] { ReadFrame(); });
  }
  RunCall(*known, std::move(call.request));
}

void Connection::RunCall(const RemoteCallInfo& call, protocol::Bytes request) {
  busy_ = true;
  // The work guard keeps the network thread running until the answer is back.
  context_.calls.Start([self = shared_from_this(), &call, request = std::move(request),
                        work = asio::make_work_guard(context_.io)]() mutable {
    protocol::Bytes answer;
    try {
      const auto started = std::chrono::steady_clock::now();
      auto outcome = self->context_.module.Invoke(call, request);
      self->context_.log.Call(self->number_, call.name, request, outcome.reply,
                              std::chrono::steady_clock::now() - started);
      for (const auto& breach : outcome.breaches)
        self->Log("CONTRACT BREACH in " + std::string(call.name) + ": " + breach);
      // Nothing of a reply block the host could not read safely reaches the client.
      answer = outcome.replyWithheld ? protocol::EncodeError(protocol::ErrorCode::contractBroken,
                                                             protocol::Describe(protocol::ErrorCode::contractBroken))
                                     : protocol::EncodeReply(outcome.reply);
    } catch (const std::exception& error) {
      self->Log("the call " + std::string(call.name) + " failed: " + error.what());
      answer = protocol::EncodeError(protocol::ErrorCode::callFailed, protocol::Describe(protocol::ErrorCode::callFailed));
    }
    asio::post(self->context_.io, [self, answer = std::move(answer)]() mutable {
      self->Send(std::move(answer), [self] {
        self->busy_ = false;
        self->ReadFrame();
      });
    });
    // Let go of the connection before the network thread may stop.
    self.reset();
    work.reset();
  });
}

void Connection::Send(protocol::Bytes frame, std::function<void()> then) {
  if (closed_) return;
  writing_ = true;
  Arm();
  auto owned = std::make_shared<protocol::Bytes>(std::move(frame));
  asio::async_write(socket_, asio::buffer(*owned),
                    [self = shared_from_this(), owned, then = std::move(then)](const asio::error_code& error, std::size_t) {
                      self->writing_ = false;
                      self->Disarm();
                      if (self->closed_) return;
                      if (error) {
                        self->Log("the client went away before taking a reply");
                        return self->Close();
                      }
                      then();
                    });
}

void Connection::End(ErrorCode code, const std::string& why) {
  if (ending_ || closed_) return;
  ending_ = true;
  Log("closing: " + why);
  asio::error_code ignored;
  socket_.cancel(ignored);
  Disarm();
  Send(protocol::EncodeError(code, why), [this] { Close(); });
}

void Connection::Lost(const asio::error_code& error, bool insideFrame) {
  if (error == asio::error::eof && !insideFrame) Log("the client closed the connection");
  else Log(std::string("the connection ended") + (insideFrame ? " inside a frame: " : ": ") + error.message());
  Close();
}

void Connection::Close() {
  if (closed_) return;
  closed_ = true;
  Disarm();
  asio::error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
  context_.closed(number_);
}

}  // namespace marvox::service
