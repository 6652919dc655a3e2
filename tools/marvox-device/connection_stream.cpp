#include "connection_stream.h"

#include <algorithm>
#include <cstring>

#include "marvox/host_platform/stream_sockets.h"

namespace marvox::service {
namespace {

// What a connection's buffer holds at least, and gives back to once a large
// frame has been taken.
constexpr std::size_t kSmallBuffer = 16 * 1024;

}  // namespace

ConnectionStream::ConnectionStream(asio::ip::tcp::socket socket, const std::atomic<bool>& stopping)
    : socket_(std::move(socket)),
      handle_(static_cast<std::uintptr_t>(socket_.native_handle())),
      stopping_(stopping),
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

ConnectionStream::Outcome ConnectionStream::Buffer(std::size_t count, Clock::time_point deadline) {
  while (buffered() < count) {
    if (error_) return Outcome::Failed;
    if (stopping_) return Outcome::Stopping;
    // Also bytes that keep coming do not stretch the deadline.
    if (Clock::now() >= deadline) return Outcome::TimedOut;
    // Room at the end for the rest: first by moving what is buffered to the
    // front, then, once the buffer is full, by growing it to at most twice
    // what has arrived.
    if (begin_ > 0 && begin_ + count > buffer_.size()) {
      std::memmove(buffer_.data(), buffer_.data() + begin_, buffered());
      end_ -= begin_;
      begin_ = 0;
    }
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
  std::size_t received = 0;
  const auto outcome = platform::Receive(handle_, std::span(buffer_).subspan(end_), received, error_, wait);
  end_ += received;
  return outcome;
}

void ConnectionStream::BufferArrived() {
  if (!error_ && end_ < buffer_.size()) ReadSome(false);
}

void ConnectionStream::Consume(std::size_t count) {
  begin_ += count;
  if (begin_ < end_) return;
  begin_ = end_ = 0;
  if (buffer_.size() > kSmallBuffer) protocol::Bytes(kSmallBuffer).swap(buffer_);
}

// A stop does not cut a write short: a reply that is being sent is sent.
ConnectionStream::Outcome ConnectionStream::Write(std::span<const std::uint8_t> bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    if (error_) return Outcome::Failed;
    std::size_t sent = 0;
    switch (platform::Send(handle_, bytes, sent, error_)) {
      case platform::SocketTransfer::Moved: bytes = bytes.subspan(sent); break;
      case platform::SocketTransfer::Failed: return Outcome::Failed;
      default:
        if (Clock::now() >= deadline) return Outcome::TimedOut;
        break;
    }
  }
  return Outcome::Done;
}

void ConnectionStream::Close() {
  asio::error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
}

}  // namespace marvox::service
