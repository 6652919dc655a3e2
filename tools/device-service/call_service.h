#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <asio.hpp>

#include "connection.h"

namespace marvox::service {

// The network side of the device service: takes connections on one address
// and serves each until it ends. Everything but the constructor runs on the
// network thread, the one that runs io.
class CallService {
public:
  CallService(asio::io_context& io, const host::RemoteModule& module, std::string token, ServiceLimits limits,
              ServiceLog& log);

  // Binds and listens; the reason in words when it cannot.
  std::optional<std::string> Listen(const asio::ip::tcp::endpoint& endpoint);
  asio::ip::tcp::endpoint LocalEndpoint() const;

  // Takes no more connections and ends every one once its running call has
  // been answered; then done runs.
  void Shutdown(std::function<void()> done);

private:
  void Accept();
  void Closed(std::uint64_t number);

  asio::ip::tcp::acceptor acceptor_;
  CallThreads calls_;
  ServiceContext context_;
  std::map<std::uint64_t, std::weak_ptr<Connection>> connections_;
  std::uint64_t nextNumber_ = 1;
  std::function<void()> whenShutDown_;
  bool shuttingDown_ = false;
};

}  // namespace marvox::service
