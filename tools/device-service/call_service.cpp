#include "call_service.h"

#include <memory>
#include <system_error>

namespace marvox::service {

CallService::CallService(asio::io_context& io, const host::RemoteModule& module, std::string token,
                         ServiceLimits limits, ServiceLog& log)
    : io_(io), acceptor_(io), context_{module, std::move(token), limits, log} {}

CallService::~CallService() { threads_.JoinAll(); }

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
  acceptor_.async_accept(connectionsIo_, [this](const asio::error_code& error, asio::ip::tcp::socket socket) {
    if (shuttingDown_) return;
    if (error) {
      context_.log.Line("a connection could not be taken: " + error.message());
      return Accept();
    }
    const auto number = nextNumber_++;
    auto connection = std::make_shared<Connection>(std::move(socket), context_, number);
    if (open_ >= context_.limits.maxConnections) {
      connection->Refuse(protocol::ErrorCode::serviceBusy);
      return Accept();
    }
    try {
      threads_.Start([this, connection, number]() mutable {
        try {
          connection->Serve();
        } catch (const std::exception& failure) {
          context_.log.Line("[" + std::to_string(number) + "] the connection failed inside the service: " + failure.what());
        }
        connection.reset();
        asio::post(io_, [this] { Closed(); });
      });
      ++open_;
    } catch (const std::system_error& failure) {
      context_.log.Line("[" + std::to_string(number) + "] no thread for the connection: " + failure.what());
    }
    Accept();
  });
}

void CallService::Shutdown(std::function<void()> done) {
  shuttingDown_ = true;
  context_.stopping = true;
  whenShutDown_ = std::move(done);
  asio::error_code ignored;
  acceptor_.close(ignored);
  if (open_ == 0 && whenShutDown_) std::exchange(whenShutDown_, nullptr)();
}

void CallService::Closed() {
  --open_;
  if (shuttingDown_ && open_ == 0 && whenShutDown_) std::exchange(whenShutDown_, nullptr)();
}

}  // namespace marvox::service
