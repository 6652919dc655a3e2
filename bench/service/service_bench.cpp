// The device service's round trips beside echo servers of the same frames:
// CeGetDLLVersion, each connection calling one call after the other.
#include <exception>
#include <memory>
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

// Connections to one server, each driven by a thread of its own for a run.
class Clients {
public:
  Clients(std::size_t count, std::uint16_t port, const std::string& token) {
    for (std::size_t i = 0; i < count; ++i) connections_.push_back(std::make_unique<FrameClient>(io_, port, token));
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

// What one case runs against; the clients go before the servers they call.
struct Servers {
  BenchDevice device;
  RunningService service{device.HostPath(u"")};
  ThreadPerConnectionEcho threadEcho;
  EventLoopEcho loopEcho;
  std::unique_ptr<Clients> serviceClients, threadEchoClients, loopEchoClients;
};

Contenders Connections(std::size_t count) {
  auto servers = std::make_shared<Servers>();
  servers->serviceClients = std::make_unique<Clients>(count, servers->service.port(), servers->service.token());
  servers->threadEchoClients = std::make_unique<Clients>(count, servers->threadEcho.port(), "");
  servers->loopEchoClients = std::make_unique<Clients>(count, servers->loopEcho.port(), "");
  Contenders contenders{
      {"service", [servers] { servers->serviceClients->CallsOnEveryConnection(); }},
      {{"echo, thread per connection", [servers] { servers->threadEchoClients->CallsOnEveryConnection(); }},
       {"echo, event loop on " + std::to_string(servers->loopEcho.threads()) + " threads",
        [servers] { servers->loopEchoClients->CallsOnEveryConnection(); }}},
  };
  contenders.unitsPerRun = count * kCallsPerConnection;
  contenders.unit = "calls";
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
               {"service, 16 connections", [] { return Connections(16); }}});
}
