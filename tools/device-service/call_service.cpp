#include "call_service.h"

namespace marvox::service {

CallService::CallService(asio::io_context& io, const host::RemoteModule& module, std::string token,
                         ServiceLimits limits, ServiceLog& log)
    : acceptor_(io),
      context_{io, module, std::move(token), limits, log, calls_, [this](std::uint64_t number) { Closed(number); }} {}

std::optional<std::string> CallService::Listen(const asio::ip::tcp::endpoint& endpoint) {
  asio::error_code error;
  acceptor_.open(endpoint.protocol(), error);
#if !defined(_WIN32)
  // A restarted service takes its port back at once. Not on Windows: there
  // the option lets another program bind the same port and take the
  // connections (and tokens) meant for this one.
  if (!error) acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true), error);
#endif
  if (!error) acceptor_.bind(endpoint, error);
  if (!error) acceptor_.listen(asio::socket_base::max_listen_connections, error);
  if (error) return "cannot listen on " + endpoint.address().to_string() + " port " +
                    std::to_string(endpoint.port()) + ": " + error.message();
  Accept();
  return std::nullopt;
}

asio::ip::tcp::endpoint CallService::LocalEndpoint() const {
  asio::error_code ignored;
  return acceptor_.local_endpoint(ignored);
}

void CallService::Accept() {
  acceptor_.async_accept([this](const asio::error_code& error, asio::ip::tcp::socket socket) {
    if (shuttingDown_) return;
    if (error) {
      context_.log.Line("a connection could not be taken: " + error.message());
    } else {
      const auto number = nextNumber_++;
      const bool full = connections_.size() >= context_.limits.maxConnections;
      auto connection = std::make_shared<Connection>(std::move(socket), context_, number);
      connections_.emplace(number, connection);
      if (full) connection->Turn(protocol::ErrorCode::serviceBusy);
      else connection->Start();
    }
    Accept();
  });
}

void CallService::Shutdown(std::function<void()> done) {
  shuttingDown_ = true;
  whenShutDown_ = std::move(done);
  asio::error_code ignored;
  acceptor_.close(ignored);
  // Ending a connection may drop it from the map at once.
  auto open = connections_;
  for (auto& [number, connection] : open) {
    if (const auto live = connection.lock()) live->Shutdown();
  }
  if (connections_.empty() && whenShutDown_) std::exchange(whenShutDown_, nullptr)();
}

void CallService::Closed(std::uint64_t number) {
  connections_.erase(number);
  if (shuttingDown_ && connections_.empty() && whenShutDown_) std::exchange(whenShutDown_, nullptr)();
}

}  // namespace marvox::service
