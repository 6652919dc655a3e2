#pragma once
#include <functional>
#include <optional>
#include <string>

#include <asio.hpp>

#include "connection.h"
#include "connection_threads.h"

namespace marvox::service {

// The network side of the device service: takes connections on one address
// and hands each to a thread of its own until it ends. Everything but the
// constructor runs on the network thread, the one that runs io.
class CallService {
public:
  CallService(asio::io_context& io, const host::RemoteModule& module, std::string token, ServiceLimits limits,
              ServiceLog& log);
  // Waits for the connections' threads.
  ~CallService();

  // Binds and listens; the reason in words when it cannot.
  std::optional<std::string> Listen(const asio::ip::tcp::endpoint& endpoint);
  asio::ip::tcp::endpoint LocalEndpoint() const;

  // Takes no more connections and lets every one end once its running call
  // has been answered; then done runs.
  void Shutdown(std::function<void()> done);

private:
  void Accept();
  void Closed();

  asio::io_context& io_;
  // The connections' sockets belong to an io_context that never runs: their
  // threads use them directly, and their traffic wakes no other thread.
  asio::io_context connectionsIo_;
  asio::ip::tcp::acceptor acceptor_;
  ServiceContext context_;
  std::size_t open_ = 0;
  std::uint64_t nextNumber_ = 1;
  std::function<void()> whenShutDown_;
  bool shuttingDown_ = false;
  // Last, so that the threads end before what they use.
  ConnectionThreads threads_;
};

}  // namespace marvox::service
