#include "socket_session.h"

#include <gtest/gtest.h>

#include "marvox/host_platform/stream_sockets.h"

namespace marvox::testing {
namespace {

constexpr auto kPatience = std::chrono::seconds(20);

}  // namespace

LoopbackListener::LoopbackListener() : acceptor_(io_, {asio::ip::address_v4::loopback(), 0}) {}

asio::ip::tcp::socket LoopbackListener::Accept() { return acceptor_.accept(); }

asio::ip::tcp::socket LoopbackListener::Connect() {
  asio::ip::tcp::socket socket(io_);
  socket.connect(acceptor_.local_endpoint());
  return socket;
}

SocketSession::SocketSession(asio::ip::tcp::socket socket, tls::Session session)
    : socket_(std::move(socket)), session_(std::move(session)) {
  EXPECT_TRUE(platform::PrepareSocketForWaits(socket_.native_handle()));
}

tls::Step SocketSession::Handshake() {
  return Drive([&] { return session_.Handshake(); });
}

tls::Step SocketSession::Write(std::string_view plaintext) {
  return Drive([&] {
    return session_.Write({reinterpret_cast<const std::uint8_t*>(plaintext.data()), plaintext.size()});
  });
}

tls::Step SocketSession::Read(std::size_t count) {
  return Drive([&] {
    auto step = plaintext_.size() >= count ? tls::Step::Done : session_.Read(plaintext_);
    return step == tls::Step::Done && plaintext_.size() < count ? tls::Step::NeedsInput : step;
  });
}

tls::Step SocketSession::Close() {
  return Drive([&] { return session_.Close(); });
}

void SocketSession::ShutDownSending() {
  asio::error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
}

template <typename Step>
tls::Step SocketSession::Drive(Step step) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    const auto outcome = step();
    SendOutput();
    if (outcome != tls::Step::NeedsInput || std::chrono::steady_clock::now() > deadline) return outcome;
    ReceiveSome();
  }
}

void SocketSession::SendOutput() {
  while (!session_.Output().empty()) {
    const auto output = session_.Output();
    std::size_t sent = 0;
    std::error_code error;
    const auto transfer = platform::Send(socket_.native_handle(), output, sent, error);
    if (transfer == platform::SocketTransfer::Failed) return;  // the peer is gone: what it answered is read after
    sent_.insert(sent_.end(), output.begin(), output.begin() + static_cast<std::ptrdiff_t>(sent));
    session_.TakeOutput(sent);
  }
}

void SocketSession::ReceiveSome() {
  auto space = session_.InputSpace(tls::kLargestRecordBytes);
  std::size_t got = 0;
  std::error_code error;
  const auto transfer = platform::Receive(socket_.native_handle(), space, got, error);
  received_.insert(received_.end(), space.begin(), space.begin() + static_cast<std::ptrdiff_t>(got));
  session_.CommitInput(got);
  if (transfer == platform::SocketTransfer::Ended || transfer == platform::SocketTransfer::Failed) session_.EndInput();
}

}  // namespace marvox::testing
