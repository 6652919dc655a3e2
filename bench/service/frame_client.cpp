#include "frame_client.h"

#include <array>
#include <stdexcept>

#include "marvox/tls/configuration.h"

namespace marvox::bench {

FrameClient::FrameClient(asio::io_context& io, std::uint16_t port, std::string_view token,
                         const std::optional<std::string>& pin)
    : socket_(io) {
  socket_.connect({asio::ip::address_v4::loopback(), port});
  socket_.set_option(asio::ip::tcp::no_delay(true));
  if (pin) {
    const auto settings = tls::ClientConfiguration::Make(*pin);
    if (!settings.made) throw std::runtime_error(settings.problem);
    session_.emplace(*settings.made);
    for (auto step = session_->Handshake(); step != tls::Step::Done; step = session_->Handshake()) {
      Flush();
      if (step == tls::Step::Failed) throw std::runtime_error(session_->Failure().reason);
      Receive();
    }
    Flush();
  }
  Send(protocol::EncodeHello(token, pin ? protocol::kTlsVersion : protocol::kPlainVersion));
  if (Read() != static_cast<std::uint8_t>(protocol::FrameKind::Welcome))
    throw std::runtime_error("the server did not welcome the client");
}

void FrameClient::Call(std::string_view name) {
  if (name != sentName_) {
    sent_ = protocol::EncodeCall(name, {});
    sentName_ = name;
  }
  Send(sent_);
  if (Read() != static_cast<std::uint8_t>(protocol::FrameKind::Reply))
    throw std::runtime_error("the server answered " + std::string(name) + " with no reply");
}

void FrameClient::Flush() {
  asio::write(socket_, asio::buffer(session_->Output().data(), session_->Output().size()));
  session_->TakeOutput(session_->Output().size());
}

void FrameClient::Send(const protocol::Bytes& frame) {
  if (!session_) return (void)asio::write(socket_, asio::buffer(frame));
  if (session_->Write(frame) != tls::Step::Done) throw std::runtime_error(session_->Failure().reason);
  Flush();
}

void FrameClient::Receive() {
  if (!session_) {
    std::array<std::uint8_t, 4096> chunk;
    const auto got = socket_.read_some(asio::buffer(chunk));
    received_.insert(received_.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    return;
  }
  const auto space = session_->InputSpace(tls::kLargestRecordBytes);
  session_->CommitInput(socket_.read_some(asio::buffer(space.data(), space.size())));
  if (session_->Established() && session_->Read(received_) == tls::Step::Failed)
    throw std::runtime_error(session_->Failure().reason);
}

std::uint8_t FrameClient::Read() {
  if (taken_ == received_.size()) {
    received_.clear();
    taken_ = 0;
  }
  for (;;) {
    if (received_.size() - taken_ >= protocol::kHeaderBytes) {
      const auto length = protocol::FrameLength(
          std::span<const std::uint8_t, protocol::kHeaderBytes>(received_.data() + taken_, protocol::kHeaderBytes));
      if (length == 0 || length > protocol::kDefaultMaxFrame) throw std::runtime_error("the server sent a bad frame");
      if (received_.size() - taken_ >= protocol::kHeaderBytes + length) {
        const auto kind = received_[taken_ + protocol::kHeaderBytes];
        taken_ += protocol::kHeaderBytes + length;
        return kind;
      }
    }
    Receive();
  }
}

}  // namespace marvox::bench
