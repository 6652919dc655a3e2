#include "scripted_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>

#include "marvox/tls/credentials.h"
#include "marvox/tls/session.h"
#include "tls_records.h"

namespace marvox::testing {
namespace {

const tls::Credentials& ScriptedCredentials() {
  static const auto credentials = [] {
    auto made = tls::MakeCredentials();
    EXPECT_TRUE(made.made) << made.problem;
    return std::move(*made.made);
  }();
  return credentials;
}

tls::ServerConfiguration ScriptedSettings() {
  auto made = tls::ServerConfiguration::Make(ScriptedCredentials());
  EXPECT_TRUE(made.made) << made.problem;
  return std::move(*made.made);
}

}  // namespace

struct ScriptedService::Peer {
  Peer(asio::ip::tcp::socket socket, const tls::ServerConfiguration& settings)
      : socket(std::move(socket)), timer(this->socket.get_executor()), session(settings) {}
  asio::ip::tcp::socket socket;
  asio::steady_timer timer;
  tls::Session session;
  std::array<std::uint8_t, 4096> chunk{};
  std::shared_ptr<protocol::Bytes> received = std::make_shared<protocol::Bytes>();  // every byte, as it came
  protocol::Bytes plaintext;  // of frames not yet taken
  protocol::Bytes frame;      // kind and body of the frame taken last
  bool welcomed = false;
  std::size_t calls = 0;
};

const std::string& ScriptedService::Pin() { return ScriptedCredentials().Fingerprint(); }

ScriptedService::ScriptedService(Script script)
    : acceptor_(io_, {asio::ip::address_v4::loopback(), 0}), script_(std::move(script)), tls_(ScriptedSettings()) {
  Accept();
  thread_ = std::thread([this] { io_.run(); });
}

// Under Wine closing a socket leaves an accept under way unended, and an
// io_context that still has it waits for it without end: the accept and the
// peers' reads and pauses are cancelled on the service's thread, which then
// runs out of work.
ScriptedService::~ScriptedService() {
  asio::post(io_, [this] {
    asio::error_code ignored;
    acceptor_.cancel(ignored);
    acceptor_.close(ignored);
    for (const auto& held : peers_) {
      const auto peer = held.lock();
      if (!peer) continue;
      peer->timer.cancel();
      peer->socket.cancel(ignored);
      peer->socket.close(ignored);
    }
  });
  thread_.join();
}

std::size_t ScriptedService::applicationRecords() const {
  std::lock_guard guard(receivedLock_);
  std::size_t count = 0;
  for (const auto& received : received_) {
    const auto types = RecordTypes(*received);
    count += static_cast<std::size_t>(std::count(types.begin(), types.end(), kApplicationDataRecord));
  }
  return count;
}

void ScriptedService::Accept() {
  acceptor_.async_accept([this](const asio::error_code& error, asio::ip::tcp::socket socket) {
    if (error) return;
    auto peer = std::make_shared<Peer>(std::move(socket), tls_);
    peers_.push_back(peer);
    {
      std::lock_guard guard(receivedLock_);
      received_.push_back(peer->received);
    }
    Handshake(peer);
    Accept();
  });
}

void ScriptedService::Receive(std::shared_ptr<Peer> peer, std::function<void()> next) {
  peer->socket.async_read_some(asio::buffer(peer->chunk), [this, peer, next](const asio::error_code& error,
                                                                             std::size_t got) {
    if (error) return;
    const std::span<const std::uint8_t> bytes(peer->chunk.data(), got);
    {
      std::lock_guard guard(receivedLock_);
      peer->received->insert(peer->received->end(), bytes.begin(), bytes.end());
    }
    peer->session.AddInput(bytes);
    if (peer->session.Established() && peer->session.Read(peer->plaintext) == tls::Step::Failed) return;
    next();
  });
}

void ScriptedService::Handshake(std::shared_ptr<Peer> peer) {
  const auto step = peer->session.Handshake();
  Transmit(peer, {}, [this, peer, step] {
    // The client's first frame may have come with the end of its handshake.
    if (step == tls::Step::Done && peer->session.Read(peer->plaintext) != tls::Step::Failed) return NextFrame(peer);
    if (step == tls::Step::NeedsInput) Receive(peer, [this, peer] { Handshake(peer); });
  });
}

void ScriptedService::NextFrame(std::shared_ptr<Peer> peer) {
  auto& plaintext = peer->plaintext;
  if (plaintext.size() >= protocol::kHeaderBytes) {
    const auto length = protocol::FrameLength(std::span<const std::uint8_t, protocol::kHeaderBytes>(
        plaintext.data(), protocol::kHeaderBytes));
    if (plaintext.size() >= protocol::kHeaderBytes + length) {
      peer->frame.assign(plaintext.begin() + protocol::kHeaderBytes,
                         plaintext.begin() + static_cast<std::ptrdiff_t>(protocol::kHeaderBytes + length));
      plaintext.erase(plaintext.begin(), plaintext.begin() + static_cast<std::ptrdiff_t>(protocol::kHeaderBytes + length));
      return OnFrame(peer);
    }
  }
  Receive(peer, [this, peer] { NextFrame(peer); });
}

void ScriptedService::OnFrame(std::shared_ptr<Peer> peer) {
  if (!peer->welcomed) {
    if (!script_.welcomes) return;
    peer->welcomed = true;
    const auto welcome =
        script_.welcome.value_or(protocol::EncodeWelcome(protocol::kTlsVersion));
    return Send(peer, std::make_shared<const protocol::Bytes>(welcome), 0,
                script_.dripWelcome ? script_.drip : std::chrono::milliseconds(0));
  }
  ++calls_;
  const auto call = peer->calls++;
  if (call >= script_.answers.size()) return NextFrame(peer);
  Send(peer, std::make_shared<const protocol::Bytes>(script_.answers[call]), 0, script_.drip);
}

// The bytes from `from` on, at once or a byte at a time after each pause;
// then the next frame is read.
void ScriptedService::Send(std::shared_ptr<Peer> peer, std::shared_ptr<const protocol::Bytes> bytes, std::size_t from,
                           std::chrono::milliseconds drip) {
  if (from == bytes->size()) return NextFrame(peer);
  const auto write = [this, peer, bytes, from, drip] {
    const auto count = drip.count() > 0 ? 1 : bytes->size() - from;
    Transmit(peer, std::span(*bytes).subspan(from, count), [this, peer, bytes, from, count, drip] {
      Send(peer, bytes, from + count, drip);
    });
  };
  if (drip.count() == 0) return write();
  peer->timer.expires_after(drip);
  peer->timer.async_wait([write](const asio::error_code& error) {
    if (!error) write();
  });
}

void ScriptedService::Transmit(std::shared_ptr<Peer> peer, std::span<const std::uint8_t> plaintext,
                               std::function<void()> next) {
  if (!plaintext.empty() && peer->session.Write(plaintext) != tls::Step::Done) return;
  const auto output = peer->session.Output();
  auto wire = std::make_shared<protocol::Bytes>(output.begin(), output.end());
  peer->session.TakeOutput(output.size());
  if (wire->empty()) return next();
  asio::async_write(peer->socket, asio::buffer(*wire), [wire, next](const asio::error_code& error, std::size_t) {
    if (!error) next();
  });
}

}  // namespace marvox::testing
