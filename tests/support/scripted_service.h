#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <asio.hpp>

#include "frames.h"
#include "marvox/tls/configuration.h"

namespace marvox::testing {

// What a ScriptedService says.
struct Script {
  // Whether it answers a hello; one that does not stays silent.
  bool welcomes = true;
  // What it answers a hello with; none: the welcome of protocol 2.
  std::optional<protocol::Bytes> welcome;
  // Sent for the first, second... call of each connection; past them it
  // says nothing. Bytes, not frames: an answer may be any bytes at all.
  std::vector<protocol::Bytes> answers;
  // The pause before each byte of the answers, and of the welcome too
  // with dripWelcome (each byte a record of its own).
  std::chrono::milliseconds drip{0};
  bool dripWelcome = false;
};

// A device service that speaks the frames as a real one cannot be made to
// (a welcome of another version, bytes dripped, replies of any size), on a
// free loopback port of a thread of its own, for clients to be tried
// against: inside TLS with a certificate of its own (the same for every
// scripted service of the process).
class ScriptedService {
public:
  explicit ScriptedService(Script script);
  ~ScriptedService();
  ScriptedService(const ScriptedService&) = delete;
  ScriptedService& operator=(const ScriptedService&) = delete;

  // The fingerprint of the scripted services' certificate.
  static const std::string& Pin();

  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
  // How many call frames it has received, over all connections.
  std::size_t calls() const { return calls_; }
  // How many records of application data it has received over all its
  // connections: a client that sent nothing of its own sent none.
  std::size_t applicationRecords() const;

private:
  struct Peer;
  void Accept();
  // Some bytes of the peer, taken into its session (and its plaintext once
  // the handshake is done); then next.
  void Receive(std::shared_ptr<Peer> peer, std::function<void()> next);
  void Handshake(std::shared_ptr<Peer> peer);
  void NextFrame(std::shared_ptr<Peer> peer);
  void OnFrame(std::shared_ptr<Peer> peer);
  void Send(std::shared_ptr<Peer> peer, std::shared_ptr<const protocol::Bytes> bytes, std::size_t from,
            std::chrono::milliseconds drip);
  // Puts plaintext on the wire as records, after what the session has to
  // send of its own; then next.
  void Transmit(std::shared_ptr<Peer> peer, std::span<const std::uint8_t> plaintext, std::function<void()> next);

  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  const Script script_;
  const tls::ServerConfiguration tls_;
  std::atomic<std::size_t> calls_ = 0;
  // What each connection's peer sent, kept after the connection ends.
  mutable std::mutex receivedLock_;
  std::vector<std::shared_ptr<protocol::Bytes>> received_;
  std::vector<std::weak_ptr<Peer>> peers_;  // on the service's thread
  std::thread thread_;
};

}  // namespace marvox::testing
