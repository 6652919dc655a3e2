#include "frame_client.h"

#include <stdexcept>

namespace marvox::bench {

FrameClient::FrameClient(asio::io_context& io, std::uint16_t port, std::string_view token) : socket_(io) {
  socket_.connect({asio::ip::address_v4::loopback(), port});
  socket_.set_option(asio::ip::tcp::no_delay(true));
  asio::write(socket_, asio::buffer(protocol::EncodeHello(token)));
  if (Read().kind != static_cast<std::uint8_t>(protocol::FrameKind::Welcome))
    throw std::runtime_error("the server did not welcome the client");
}

void FrameClient::Call(std::string_view name) {
  if (name != sentName_) {
    sent_ = protocol::EncodeCall(name, {});
    sentName_ = name;
  }
  asio::write(socket_, asio::buffer(sent_));
  if (Read().kind != static_cast<std::uint8_t>(protocol::FrameKind::Reply))
    throw std::runtime_error("the server answered " + std::string(name) + " with no reply");
}

const protocol::Frame& FrameClient::Read() {
  std::array<std::uint8_t, protocol::kHeaderBytes> header{};
  asio::read(socket_, asio::buffer(header));
  const auto length = protocol::FrameLength(header);
  if (length == 0 || length > protocol::kDefaultMaxFrame) throw std::runtime_error("the server sent a bad frame");
  received_.body.resize(length - 1);
  asio::read(socket_, std::array{asio::buffer(&received_.kind, 1), asio::buffer(received_.body)});
  return received_;
}

}  // namespace marvox::bench
