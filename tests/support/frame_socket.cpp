#include "frame_socket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace marvox::testing {

FrameSocket::FrameSocket(std::uint16_t port) : socket_(io_) {
  asio::error_code error;
  socket_.connect({asio::ip::address_v4::loopback(), port}, error);
  EXPECT_FALSE(error) << "cannot connect to the service: " << error.message();
}

bool FrameSocket::Run(const bool& finished, std::chrono::milliseconds timeout) {
  io_.restart();
  io_.run_for(timeout);
  if (finished) return true;
  timedOut_ = true;
  asio::error_code ignored;
  socket_.cancel(ignored);
  io_.restart();
  io_.run();
  return false;
}

void FrameSocket::Send(const protocol::Bytes& bytes) {
  // The service may have closed already; what it answered is read after.
  asio::error_code ignored;
  asio::write(socket_, asio::buffer(bytes), ignored);
}

std::optional<protocol::Frame> FrameSocket::Read(std::chrono::milliseconds timeout) {
  timedOut_ = false;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (received_.size() >= protocol::kHeaderBytes) {
      const auto length = protocol::FrameLength(std::span<const std::uint8_t, protocol::kHeaderBytes>(
          received_.data(), protocol::kHeaderBytes));
      if (length == 0 || length > (16u << 20)) {
        ADD_FAILURE() << "the service sent a frame of " << length << " bytes";
        return std::nullopt;
      }
      if (received_.size() >= protocol::kHeaderBytes + length) {
        const auto body = received_.begin() + protocol::kHeaderBytes;
        protocol::Frame frame{*body, protocol::Bytes(body + 1, body + length)};
        received_.erase(received_.begin(), body + length);
        return frame;
      }
    }
    // Bytes that came before a wait ran out stay for the next read, so that
    // a frame split across two reads is still read whole.
    std::array<std::uint8_t, 4096> chunk{};
    std::size_t got = 0;
    asio::error_code error;
    bool finished = false;
    socket_.async_read_some(asio::buffer(chunk), [&](const asio::error_code& result, std::size_t bytes) {
      error = result;
      got = bytes;
      finished = true;
    });
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const bool inTime = Run(finished, std::max(left, std::chrono::milliseconds(0)));
    received_.insert(received_.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    if (!inTime || (error && got == 0)) return std::nullopt;
  }
}

bool FrameSocket::Closed(std::chrono::milliseconds timeout) {
  std::uint8_t byte = 0;
  asio::error_code error;
  bool finished = false;
  socket_.async_read_some(asio::buffer(&byte, 1), [&](const asio::error_code& result, std::size_t) {
    error = result;
    finished = true;
  });
  return Run(finished, timeout) && (error == asio::error::eof || error == asio::error::connection_reset);
}

bool FrameSocket::Hello(std::string_view token) {
  Send(protocol::EncodeHello(token));
  const auto answer = Read();
  return answer && answer->kind == static_cast<std::uint8_t>(protocol::FrameKind::Welcome) &&
         protocol::DecodeWelcome(answer->body) == protocol::kVersion;
}

std::optional<protocol::Bytes> FrameSocket::Call(std::string_view name, const protocol::Bytes& request) {
  Send(protocol::EncodeCall(name, request));
  auto answer = Read();
  if (!answer || answer->kind != static_cast<std::uint8_t>(protocol::FrameKind::Reply)) return std::nullopt;
  return std::move(answer->body);
}

protocol::Bytes FrameHeader(std::uint32_t length) {
  return {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
          static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
}

std::optional<protocol::ErrorCode> ErrorOf(const std::optional<protocol::Frame>& frame) {
  if (!frame || frame->kind != static_cast<std::uint8_t>(protocol::FrameKind::Error)) return std::nullopt;
  const auto error = protocol::DecodeError(frame->body);
  if (!error) return std::nullopt;
  return error->code;
}

}  // namespace marvox::testing
