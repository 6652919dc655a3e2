#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include <asio.hpp>

#include "frames.h"

namespace marvox::testing {

// What a ScriptedService says.
struct Script {
  // Sent to each hello; none: the service stays silent.
  std::optional<protocol::Bytes> welcome = protocol::EncodeWelcome();
  // Sent for the first, second... call of each connection; past them it
  // says nothing. Bytes, not frames: an answer may be any bytes at all.
  std::vector<protocol::Bytes> answers;
  // The pause before each byte of the answers, and of the welcome too
  // with dripWelcome.
  std::chrono::milliseconds drip{0};
  bool dripWelcome = false;
};

// A device service that speaks the frames as a real one cannot be made to
// (a welcome of another version, bytes dripped, replies of any size), on a
// free loopback port of a thread of its own, for clients to be tried against.
class ScriptedService {
public:
  explicit ScriptedService(Script script);
  ~ScriptedService();
  ScriptedService(const ScriptedService&) = delete;
  ScriptedService& operator=(const ScriptedService&) = delete;

  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
  // How many call frames it has received, over all connections.
  std::size_t calls() const { return calls_; }

private:
  struct Peer;
  void Accept();
  void Read(std::shared_ptr<Peer> peer);
  void Send(std::shared_ptr<Peer> peer, std::shared_ptr<const protocol::Bytes> bytes, std::size_t from,
            std::chrono::milliseconds drip);

  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  const Script script_;
  std::atomic<std::size_t> calls_ = 0;
  std::thread thread_;
};

}  // namespace marvox::testing
