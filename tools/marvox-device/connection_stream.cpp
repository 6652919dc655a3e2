#include "connection_stream.h"

#include <algorithm>
#include <cstring>

namespace marvox::service {
namespace {

// What a connection's buffer holds at least, and gives back to once a large
// frame has been taken.
constexpr std::size_t kSmallBuffer = 16 * 1024;

}  // namespace

ConnectionStream::ConnectionStream(asio::ip::tcp::socket socket, const std::atomic<bool>& stopping,
                                   std::optional<tls::Session> session)
    : socket_(std::move(socket)),
      handle_(static_cast<std::uintptr_t>(socket_.native_handle())),
      stopping_(stopping),
      session_(std::move(session)),
      buffer_(kSmallBuffer) {}

void ConnectionStream::Ready() {
  asio::error_code ignored;
  socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
  if (!platform::PrepareSocketForWaits(handle_)) error_ = std::make_error_code(std::errc::not_supported);
}

asio::ip::tcp::endpoint ConnectionStream::Peer() const {
  asio::error_code ignored;
  return socket_.remote_endpoint(ignored);
}

const tls::Failure& ConnectionStream::TlsFailure() const {
  static const tls::Failure kNone;
  return session_ ? session_->Failure() : kNone;
}

std::string ConnectionStream::Problem() const {
  if (error_) return error_.message();
  return session_ && session_->Failure().kind != tls::FailureKind::None ? session_->Failure().reason
                                                                        : "the connection failed";
}

platform::SocketTransfer ConnectionStream::Receive(std::span<std::uint8_t> into, std::size_t& received, bool wait) {
  if (error_) return platform::SocketTransfer::Failed;
  return platform::Receive(handle_, into, received, error_, wait);
}

ConnectionStream::Outcome ConnectionStream::Handshake(Clock::time_point deadline) {
  for (;;) {
    const auto step = session_->Handshake();
    if (const auto sent = SendSessionOutput(deadline); sent != Outcome::Done) return sent;
    if (step == tls::Step::Done) return Outcome::Done;
    if (step != tls::Step::NeedsInput) return Outcome::Failed;
    if (stopping_) return Outcome::Stopping;
    if (Clock::now() >= deadline) return Outcome::TimedOut;
    std::size_t received = 0;
    const auto transfer = Receive(session_->InputSpace(tls::kLargestRecordBytes), received, true);
    session_->CommitInput(received);
    if (transfer == platform::SocketTransfer::Ended) session_->EndInput();
    if (transfer == platform::SocketTransfer::Failed) return Outcome::Failed;
  }
}

tls::Step ConnectionStream::HandshakeArrived() {
  std::size_t received = 0;
  const auto transfer = Receive(session_->InputSpace(tls::kLargestRecordBytes), received, false);
  session_->CommitInput(received);
  if (transfer == platform::SocketTransfer::Ended) session_->EndInput();
  if (transfer == platform::SocketTransfer::Failed) return tls::Step::Failed;
  const auto step = session_->Handshake();
  // One try: the network thread waits for no client (a server's first
  // flight fits into any socket's buffer).
  if (SendSessionOutput(Clock::now()) == Outcome::Failed) return tls::Step::Failed;
  return step;
}

void ConnectionStream::SpeakPlain() {
  Append(session_->PendingInput());
  session_.reset();
}

void ConnectionStream::MoveToTheFront() {
  std::memmove(buffer_.data(), buffer_.data() + begin_, buffered());
  end_ -= begin_;
  begin_ = 0;
}

void ConnectionStream::Append(std::span<const std::uint8_t> bytes) {
  if (begin_ > 0 && end_ + bytes.size() > buffer_.size()) MoveToTheFront();
  if (end_ + bytes.size() > buffer_.size()) buffer_.resize(end_ + bytes.size());
  std::memcpy(buffer_.data() + end_, bytes.data(), bytes.size());
  end_ += bytes.size();
}

ConnectionStream::Outcome ConnectionStream::Buffer(std::size_t count, Clock::time_point deadline) {
  while (buffered() < count) {
    if (error_) return Outcome::Failed;
    if (stopping_) return Outcome::Stopping;
    // Also bytes that keep coming do not stretch the deadline.
    if (Clock::now() >= deadline) return Outcome::TimedOut;
    // Room at the end for the rest: first by moving what is buffered to the
    // front, then, once the buffer is full, by growing it to at most twice
    // what has arrived.
    if (begin_ > 0 && begin_ + count > buffer_.size()) MoveToTheFront();
    if (end_ == buffer_.size()) buffer_.resize(std::min(buffer_.size() * 2, begin_ + count));
    switch (ReadSome(true)) {
      case platform::SocketTransfer::Moved: break;
      case platform::SocketTransfer::Waited: break;
      case platform::SocketTransfer::Ended: return Outcome::Ended;
      case platform::SocketTransfer::Failed: return Outcome::Failed;
    }
  }
  return Outcome::Done;
}

platform::SocketTransfer ConnectionStream::ReadSome(bool wait) {
  if (!session_) {
    std::size_t received = 0;
    const auto outcome = Receive(std::span(buffer_).subspan(end_), received, wait);
    end_ += received;
    return outcome;
  }
  for (;;) {
    plaintext_.clear();
    switch (session_->Read(plaintext_)) {
      case tls::Step::Done:
        Append(plaintext_);
        return platform::SocketTransfer::Moved;
      case tls::Step::Ended: return platform::SocketTransfer::Ended;
      case tls::Step::Failed:
        // A client may hang up between its frames without a close-notify.
        return session_->Failure().kind == tls::FailureKind::ConnectionEnded ? platform::SocketTransfer::Ended
                                                                             : platform::SocketTransfer::Failed;
      case tls::Step::NeedsInput: break;
    }
    std::size_t received = 0;
    const auto transfer = Receive(session_->InputSpace(tls::kLargestRecordBytes), received, wait);
    session_->CommitInput(received);
    if (transfer == platform::SocketTransfer::Ended) session_->EndInput();
    else if (transfer != platform::SocketTransfer::Moved) return transfer;
  }
}

void ConnectionStream::BufferArrived() {
  if (!error_ && (session_ || end_ < buffer_.size())) ReadSome(false);
}

void ConnectionStream::Consume(std::size_t count) {
  begin_ += count;
  if (begin_ < end_) return;
  begin_ = end_ = 0;
  if (buffer_.size() > kSmallBuffer) protocol::Bytes(kSmallBuffer).swap(buffer_);
}

// A stop does not cut a write short: a reply that is being sent is sent.
ConnectionStream::Outcome ConnectionStream::Write(std::span<const std::uint8_t> bytes, Clock::time_point deadline) {
  std::size_t sent = 0;
  if (!session_) return SendAll(bytes, deadline, sent);
  if (session_->Write(bytes) != tls::Step::Done) return Outcome::Failed;
  return SendSessionOutput(deadline);
}

ConnectionStream::Outcome ConnectionStream::SendSessionOutput(Clock::time_point deadline) {
  std::size_t sent = 0;
  const auto outcome = SendAll(session_->Output(), deadline, sent);
  session_->TakeOutput(sent);
  return outcome;
}

ConnectionStream::Outcome ConnectionStream::SendAll(std::span<const std::uint8_t> bytes, Clock::time_point deadline,
                                                    std::size_t& sent) {
  sent = 0;
  while (sent < bytes.size()) {
    if (error_) return Outcome::Failed;
    std::size_t moved = 0;
    switch (platform::Send(handle_, bytes.subspan(sent), moved, error_)) {
      case platform::SocketTransfer::Moved: sent += moved; break;
      case platform::SocketTransfer::Failed: return Outcome::Failed;
      default:
        if (Clock::now() >= deadline) return Outcome::TimedOut;
        break;
    }
  }
  return Outcome::Done;
}

void ConnectionStream::Close() {
  if (Established() && session_->Close() == tls::Step::Done) SendSessionOutput(Clock::now());
  asio::error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
}

}  // namespace marvox::service
