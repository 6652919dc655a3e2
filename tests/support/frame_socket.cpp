#include "frame_socket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "marvox/tls/configuration.h"

namespace marvox::testing {
namespace {

tls::Session PinnedSession(const std::string& pin) {
  auto settings = tls::ClientConfiguration::Make(pin);
  EXPECT_TRUE(settings.made) << settings.problem;
  return tls::Session(*settings.made);
}

}  // namespace

FrameSocket::FrameSocket(std::uint16_t port) : socket_(io_) {
  asio::error_code error;
  socket_.connect({asio::ip::address_v4::loopback(), port}, error);
  EXPECT_FALSE(error) << "cannot connect to the service: " << error.message();
}

FrameSocket::FrameSocket(std::uint16_t port, const std::string& pin) : FrameSocket(port) {
  session_ = PinnedSession(pin);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  for (;;) {
    const auto step = session_->Handshake();
    SendSessionOutput();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Once the connection has ended, the next step tells the failure.
    if (step != tls::Step::NeedsInput || ended_ || left <= 0ms) return;
    ReceiveSome(left);
  }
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

void FrameSocket::SendRaw(std::span<const std::uint8_t> bytes) {
  // The service may have closed already; what it answered is read after.
  asio::error_code ignored;
  asio::write(socket_, asio::buffer(bytes.data(), bytes.size()), ignored);
}

void FrameSocket::SendSessionOutput() {
  const auto output = session_->Output();
  SendRaw(output);
  session_->TakeOutput(output.size());
}

void FrameSocket::Send(const protocol::Bytes& bytes) {
  if (!session_) return SendRaw(bytes);
  // A session that failed sends nothing more, as a closed connection takes nothing.
  if (session_->Write(bytes) == tls::Step::Done) SendSessionOutput();
}

bool FrameSocket::ReceiveSome(std::chrono::milliseconds timeout) {
  std::array<std::uint8_t, 4096> chunk{};
  std::size_t got = 0;
  asio::error_code error;
  bool finished = false;
  socket_.async_read_some(asio::buffer(chunk), [&](const asio::error_code& result, std::size_t bytes) {
    error = result;
    got = bytes;
    finished = true;
  });
  const bool inTime = Run(finished, std::max(timeout, 0ms));
  // A wait that ran out is no end of the connection.
  ended_ = inTime && error && got == 0;
  const std::span<const std::uint8_t> bytes(chunk.data(), got);
  if (!session_) {
    received_.insert(received_.end(), bytes.begin(), bytes.end());
  } else {
    session_->AddInput(bytes);
    if (ended_) session_->EndInput();
    // Alerts and the close-notify come with the plaintext, or alone.
    if (session_->Established()) session_->Read(received_);
  }
  return inTime && !ended_;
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
    if (ended_ || (session_ && !session_->Established())) return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (!ReceiveSome(left)) {
      if (ended_ && received_.size() >= protocol::kHeaderBytes) continue;
      return std::nullopt;
    }
  }
}

bool FrameSocket::Closed(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const auto before = received_.size();
  while (!ended_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (!ReceiveSome(left) && !ended_) return false;
    // Under TLS only plaintext counts; in plain text every byte does.
    if (received_.size() > before) return false;
  }
  return received_.size() == before;
}

bool FrameSocket::Hello(std::string_view token) {
  Send(protocol::EncodeHello(token, Version()));
  const auto answer = Read();
  return answer && answer->kind == static_cast<std::uint8_t>(protocol::FrameKind::Welcome) &&
         protocol::DecodeWelcome(answer->body) == Version();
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
