// The device service's round trips inside TLS beside the same service in
// plain text and echo servers of the same frames (plain text): CeGetDLLVersion,
// each connection calling one call after the other; and its new connections
// (connecting, the handshake, the hello and its welcome) beside plain ones.
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "bench_device.h"
#include "bench_runner.h"
#include "echo_servers.h"
#include "frame_client.h"
#include "running_service.h"

namespace marvox::bench {
namespace {

constexpr std::size_t kCallsPerConnection = 5000;
constexpr std::size_t kRounds = 5;
constexpr std::size_t kConnectionsPerRun = 50;

// Connections to one server, each driven by a thread of its own for a run.
class Clients {
public:
  Clients(std::size_t count, std::uint16_t port, const std::string& token, const std::optional<std::string>& pin) {
    for (std::size_t i = 0; i < count; ++i) connections_.push_back(std::make_unique<FrameClient>(io_, port, token, pin));
  }

  void CallsOnEveryConnection() {
    std::vector<std::thread> callers;
    std::vector<std::exception_ptr> failures(connections_.size());
    for (std::size_t c = 0; c < connections_.size(); ++c) {
      callers.emplace_back([this, c, &failures] {
        try {
          for (std::size_t i = 0; i < kCallsPerConnection; ++i) connections_[c]->Call("CeGetDLLVersion");
        } catch (...) {
          failures[c] = std::current_exception();
        }
      });
    }
    for (auto& caller : callers) caller.join();
    for (const auto& failure : failures) {
      if (failure) std::rethrow_exception(failure);
    }
  }

private:
  asio::io_context io_;
  std::vector<std::unique_ptr<FrameClient>> connections_;
};

// The service of the device, inside TLS and in plain text.
struct Services {
  BenchDevice device;
  RunningService tls{device.HostPath(u"") / "tls", false};
  RunningService plain{device.HostPath(u"") / "plain", true};
};

// What one case runs against; the clients go before the servers they call.
struct Servers : Services {
  ThreadPerConnectionEcho threadEcho;
  EventLoopEcho loopEcho;
  std::unique_ptr<Clients> tlsClients, plainClients, threadEchoClients, loopEchoClients;
};

Contenders Connections(std::size_t count) {
  auto servers = std::make_shared<Servers>();
  servers->tlsClients = std::make_unique<Clients>(count, servers->tls.port(), servers->tls.token(), servers->tls.pin());
  servers->plainClients = std::make_unique<Clients>(count, servers->plain.port(), servers->plain.token(), std::nullopt);
  servers->threadEchoClients = std::make_unique<Clients>(count, servers->threadEcho.port(), "", std::nullopt);
  servers->loopEchoClients = std::make_unique<Clients>(count, servers->loopEcho.port(), "", std::nullopt);
  Contenders contenders{
      {"service over TLS", [servers] { servers->tlsClients->CallsOnEveryConnection(); }},
      {{"service in plain text", [servers] { servers->plainClients->CallsOnEveryConnection(); }},
       {"echo, thread per connection", [servers] { servers->threadEchoClients->CallsOnEveryConnection(); }},
       {"echo, event loop on " + std::to_string(servers->loopEcho.threads()) + " threads",
        [servers] { servers->loopEchoClients->CallsOnEveryConnection(); }}},
  };
  contenders.unitsPerRun = count * kCallsPerConnection;
  contenders.unit = "calls";
  contenders.rounds = kRounds;
  return contenders;
}

// New connections one after the other, each closed once welcomed.
Contenders NewConnections() {
  auto services = std::make_shared<Services>();
  const auto connecting = [services](const RunningService& service) {
    asio::io_context io;
    for (std::size_t i = 0; i < kConnectionsPerRun; ++i) FrameClient(io, service.port(), service.token(), service.pin());
  };
  Contenders contenders{{"TLS", [services, connecting] { connecting(services->tls); }},
                        {{"plain text", [services, connecting] { connecting(services->plain); }}}};
  contenders.unitsPerRun = kConnectionsPerRun;
  contenders.unit = "connections";
  contenders.rounds = kRounds;
  return contenders;
}

}  // namespace
}  // namespace marvox::bench

int main(int argc, char** argv) {
  using namespace marvox::bench;
  return Main(argc, argv,
              {{"service, 1 connection", [] { return Connections(1); }},
               {"service, 4 connections", [] { return Connections(4); }},
               {"service, 16 connections", [] { return Connections(16); }},
               {"service, connect, handshake and hello", [] { return NewConnections(); }}});
}
