#pragma once
#include <functional>
#include <map>
#include <memory>
#include <vector>
#include <optional>
#include <string>

#include <asio.hpp>

#include "connection.h"
#include "connection_threads.h"
#include "credentials_watch.h"

namespace marvox::service {

// The network side of the device service: takes connections on one address
// and hands each to a thread of its own until it ends. Everything but the
// constructor runs on the network thread, the one that runs io.
class CallService {
public:
  CallService(asio::io_context& io, const host::RemoteModule& module, CredentialsWatch credentials,
              ServiceLimits limits, ServiceLog& log);
  // Waits for the connections' threads.
  ~CallService();

  // Binds and listens; the reason in words when it cannot.
  std::optional<std::string> Listen(const asio::ip::tcp::endpoint& endpoint);
  asio::ip::tcp::endpoint LocalEndpoint() const;

  // Takes no more connections and lets every one end once its running call
  // has been answered; then done runs.
  void Shutdown(std::function<void()> done);

private:
  // A new connection, or one that waits for a place.
  struct Newcomer {
    std::shared_ptr<Connection> connection;
    std::uint64_t number;
    Clock::time_point accepted;
    // When it is next looked at for a hello, and the wait after that.
    Clock::time_point nextLook;
    Clock::duration lookAgainAfter;
  };

  void Accept();
  // Gives the newcomer a place or turns it away (true), or, when it may
  // wait, leaves it waiting (false).
  bool Place(Newcomer& newcomer, bool mayWait);
  // Until when a newcomer may wait to show the token.
  Clock::time_point WaitsUntil(const Newcomer& newcomer) const;
  void Start(Newcomer& newcomer, bool authenticated);
  void LookAtTheWaiting();
  void Authenticated(std::uint64_t number);
  void Closed(std::uint64_t number);

  asio::io_context& io_;
  // The connections' sockets belong to an io_context that never runs: their
  // threads use them directly, and their traffic wakes no other thread.
  asio::io_context connectionsIo_;
  asio::ip::tcp::acceptor acceptor_;
  CredentialsWatch credentials_;
  ServiceContext context_;
  // The open connections: whether each has shown the token.
  std::map<std::uint64_t, bool> places_;
  std::size_t unauthenticated_ = 0;
  // Connections without a place yet, while the places of those without the
  // token are taken: each may show the token within a moment, as a client
  // does right after connecting.
  std::vector<Newcomer> waiting_;
  asio::steady_timer waitingTimer_;
  std::uint64_t nextNumber_ = 1;
  std::function<void()> whenShutDown_;
  bool shuttingDown_ = false;
  // Last, so that the threads end before what they use.
  ConnectionThreads threads_;
};

}  // namespace marvox::service
