#include "scripted_service.h"

#include <array>
#include <memory>

namespace marvox::testing {

struct ScriptedService::Peer {
  explicit Peer(asio::ip::tcp::socket socket) : socket(std::move(socket)), timer(this->socket.get_executor()) {}
  asio::ip::tcp::socket socket;
  asio::steady_timer timer;
  std::array<std::uint8_t, protocol::kHeaderBytes> header{};
  protocol::Bytes body;
  bool welcomed = false;
  std::size_t calls = 0;
};

ScriptedService::ScriptedService(Script script)
    : acceptor_(io_, {asio::ip::address_v4::loopback(), 0}), script_(std::move(script)) {
  Accept();
  thread_ = std::thread([this] { io_.run(); });
}

ScriptedService::~ScriptedService() {
  io_.stop();
  thread_.join();
}

void ScriptedService::Accept() {
  acceptor_.async_accept([this](const asio::error_code& error, asio::ip::tcp::socket socket) {
    if (error) return;
    Read(std::make_shared<Peer>(std::move(socket)));
    Accept();
  });
}

void ScriptedService::Read(std::shared_ptr<Peer> peer) {
  asio::async_read(peer->socket, asio::buffer(peer->header), [this, peer](const asio::error_code& error, std::size_t) {
    if (error) return;
    peer->body.resize(protocol::FrameLength(peer->header));
    asio::async_read(peer->socket, asio::buffer(peer->body), [this, peer](const asio::error_code& error, std::size_t) {
      if (error) return;
      if (!peer->welcomed) {
        if (!script_.welcome) return;
        peer->welcomed = true;
        return Send(peer, std::make_shared<const protocol::Bytes>(*script_.welcome), 0,
                    script_.dripWelcome ? script_.drip : std::chrono::milliseconds(0));
      }
      ++calls_;
      const auto call = peer->calls++;
      if (call >= script_.answers.size()) return Read(peer);
      Send(peer, std::make_shared<const protocol::Bytes>(script_.answers[call]), 0, script_.drip);
    });
  });
}

// The bytes from `from` on, at once or a byte at a time after each pause;
// then the next frame is read.
void ScriptedService::Send(std::shared_ptr<Peer> peer, std::shared_ptr<const protocol::Bytes> bytes, std::size_t from,
                           std::chrono::milliseconds drip) {
  if (from == bytes->size()) return Read(peer);
  const auto write = [this, peer, bytes, from, drip] {
    const auto count = drip.count() > 0 ? 1 : bytes->size() - from;
    asio::async_write(peer->socket, asio::buffer(bytes->data() + from, count),
                      [this, peer, bytes, from, count, drip](const asio::error_code& error, std::size_t) {
                        if (!error) Send(peer, bytes, from + count, drip);
                      });
  };
  if (drip.count() == 0) return write();
  peer->timer.expires_after(drip);
  peer->timer.async_wait([write](const asio::error_code& error) {
    if (!error) write();
  });
}

}  // namespace marvox::testing
