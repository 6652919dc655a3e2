#include "echo_servers.h"

#include "frames.h"

namespace marvox::bench {
namespace {

using protocol::Bytes;
using protocol::FrameKind;

const asio::ip::tcp::endpoint kAnyLoopbackPort{asio::ip::address_v4::loopback(), 0};

// The answer to a frame of that kind: a welcome for a hello, the version
// reply for anything else.
const Bytes& AnswerTo(std::uint8_t kind) {
  static const Bytes kWelcome = protocol::EncodeWelcome(protocol::kPlainVersion);
  static const Bytes kReply = protocol::EncodeReply(Bytes{10, 0, 0, 0});
  return kind == static_cast<std::uint8_t>(FrameKind::Hello) ? kWelcome : kReply;
}

// One connection of the event loop: header, body, answer, again.
class LoopConnection : public std::enable_shared_from_this<LoopConnection> {
public:
  explicit LoopConnection(asio::ip::tcp::socket socket) : socket_(std::move(socket)) {}

  void ReadHeader() {
    asio::async_read(socket_, asio::buffer(header_), [self = shared_from_this()](asio::error_code error, std::size_t) {
      if (error) return;
      self->frame_.resize(protocol::FrameLength(self->header_));
      if (self->frame_.empty()) return;
      asio::async_read(self->socket_, asio::buffer(self->frame_), [self](asio::error_code error, std::size_t) {
        if (error) return;
        asio::async_write(self->socket_, asio::buffer(AnswerTo(self->frame_[0])),
                          [self](asio::error_code error, std::size_t) {
                            if (!error) self->ReadHeader();
                          });
      });
    });
  }

private:
  asio::ip::tcp::socket socket_;
  std::array<std::uint8_t, protocol::kHeaderBytes> header_{};
  Bytes frame_;
};

}  // namespace

ThreadPerConnectionEcho::ThreadPerConnectionEcho() : acceptor_(io_, kAnyLoopbackPort) {
  port_ = acceptor_.local_endpoint().port();
  accepting_ = std::thread([this] {
    for (;;) {
      asio::error_code error;
      auto socket = acceptor_.accept(error);
      if (stopping_ || error) return;
      connections_.emplace_back([this, socket = std::move(socket)]() mutable { Serve(std::move(socket)); });
    }
  });
}

ThreadPerConnectionEcho::~ThreadPerConnectionEcho() {
  // A last connection wakes the accepting thread.
  stopping_ = true;
  asio::ip::tcp::socket waking(io_);
  asio::error_code ignored;
  waking.connect({asio::ip::address_v4::loopback(), port_}, ignored);
  accepting_.join();
  for (auto& connection : connections_) connection.join();
}

void ThreadPerConnectionEcho::Serve(asio::ip::tcp::socket socket) {
  socket.set_option(asio::ip::tcp::no_delay(true));
  std::array<std::uint8_t, protocol::kHeaderBytes> header{};
  Bytes frame;
  asio::error_code error;
  for (;;) {
    asio::read(socket, asio::buffer(header), error);
    if (error) return;
    frame.resize(protocol::FrameLength(header));
    if (frame.empty()) return;
    asio::read(socket, asio::buffer(frame), error);
    if (error) return;
    asio::write(socket, asio::buffer(AnswerTo(frame[0])), error);
    if (error) return;
  }
}

EventLoopEcho::EventLoopEcho() : acceptor_(io_, kAnyLoopbackPort) {
  port_ = acceptor_.local_endpoint().port();
  Accept();
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned i = 0; i < cores; ++i) threads_.emplace_back([this] { io_.run(); });
}

EventLoopEcho::~EventLoopEcho() {
  io_.stop();
  for (auto& thread : threads_) thread.join();
}

void EventLoopEcho::Accept() {
  acceptor_.async_accept([this](asio::error_code error, asio::ip::tcp::socket socket) {
    if (error) return;
    socket.set_option(asio::ip::tcp::no_delay(true), error);
    std::make_shared<LoopConnection>(std::move(socket))->ReadHeader();
    Accept();
  });
}

}  // namespace marvox::bench
