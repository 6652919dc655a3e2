#include "frame_socket.h"

#include <gtest/gtest.h>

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
  std::array<std::uint8_t, protocol::kHeaderBytes> header{};
  asio::error_code error;
  bool finished = false;
  asio::async_read(socket_, asio::buffer(header), [&](const asio::error_code& result, std::size_t) {
    error = result;
    finished = true;
  });
  if (!Run(finished, timeout) || error) return std::nullopt;
  const auto length = protocol::FrameLength(header);
  if (length == 0 || length > (16u << 20)) {
    ADD_FAILURE() << "the service sent a frame of " << length << " bytes";
    return std::nullopt;
  }
  protocol::Bytes body(length);
  finished = false;
  asio::async_read(socket_, asio::buffer(body), [&](const asio::error_code& result, std::size_t) {
    error = result;
    finished = true;
  });
  if (!Run(finished, timeout) || error) return std::nullopt;
  return protocol::Frame{body[0], protocol::Bytes(body.begin() + 1, body.end())};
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
  return answer && answer->kind == static_cast<std::uint8_t>(protocol::FrameKind::welcome) &&
         protocol::DecodeWelcome(answer->body) == protocol::kVersion;
}

std::optional<protocol::Bytes> FrameSocket::Call(std::string_view name, const protocol::Bytes& request) {
  Send(protocol::EncodeCall(name, request));
  auto answer = Read();
  if (!answer || answer->kind != static_cast<std::uint8_t>(protocol::FrameKind::reply)) return std::nullopt;
  return std::move(answer->body);
}

protocol::Bytes FrameHeader(std::uint32_t length) {
  return {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
          static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
}

std::optional<protocol::ErrorCode> ErrorOf(const std::optional<protocol::Frame>& frame) {
  if (!frame || frame->kind != static_cast<std::uint8_t>(protocol::FrameKind::error)) return std::nullopt;
  const auto error = protocol::DecodeError(frame->body);
  if (!error) return std::nullopt;
  return error->code;
}

}  // namespace marvox::testing
