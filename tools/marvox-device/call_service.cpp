#include "call_service.h"

#include <memory>
#include <system_error>

#include "marvox/host_platform/stream_sockets.h"

namespace marvox::service {
namespace {

// How long a new connection may take to show the token while the places of
// connections without it are taken: a client sends its hello right after
// connecting, or right after its TLS handshake, which must end within the
// longer time.
constexpr auto kHelloGrace = std::chrono::milliseconds(200);
constexpr auto kHandshakeGrace = std::chrono::seconds(1);
// How many may wait for that at once: each holds a socket, no thread.
constexpr std::size_t kMostWaiting = 256;
// How soon a waiting connection is looked at again, at first; the time
// doubles with every look, since most clients' hellos follow at once, and a
// look costs a system call (under Wine a slow one).
constexpr auto kFirstLookAgain = std::chrono::milliseconds(5);

}  // namespace

CallService::CallService(asio::io_context& io, const host::RemoteModule& module, CredentialsWatch credentials,
                         ServiceLimits limits, ServiceLog& log)
    : io_(io),
      acceptor_(io),
      credentials_(std::move(credentials)),
      context_{module, limits, log,
               [this](std::uint64_t number) { asio::post(io_, [this, number] { Authenticated(number); }); }},
      waitingTimer_(io) {}

CallService::~CallService() { threads_.JoinAll(); }

std::optional<std::string> CallService::Listen(const asio::ip::tcp::endpoint& endpoint) {
  asio::error_code error;
  acceptor_.open(endpoint.protocol(), error);
  if (!error) error = platform::PrepareListener(acceptor_.native_handle());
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
    const auto now = Clock::now();
    const auto credentials = credentials_.Current();
    context_.tokenGeneration = credentials->tokenGeneration;
    Newcomer newcomer{std::make_shared<Connection>(std::move(socket), context_, credentials, number), number, now, now,
                      kFirstLookAgain};
    if (!Place(newcomer, waiting_.size() < kMostWaiting)) {
      waiting_.push_back(std::move(newcomer));
      if (waiting_.size() == 1) LookAtTheWaiting();
    }
    Accept();
  });
}

bool CallService::Place(Newcomer& newcomer, bool mayWait) {
  if (places_.size() >= context_.limits.maxConnections) {
    newcomer.connection->Refuse(protocol::ErrorCode::ServiceBusy, protocol::Describe(protocol::ErrorCode::ServiceBusy));
    return true;
  }
  if (unauthenticated_ < context_.limits.maxUnauthenticated) {
    Start(newcomer, false);
    return true;
  }
  if (Clock::now() < newcomer.nextLook) return false;
  const bool handshaking = !newcomer.connection->HandshakeEnded();
  switch (newcomer.connection->LookForTheToken()) {
    case Newcoming::ShowedTheToken: Start(newcomer, true); return true;
    case Newcoming::Ended: return true;
    case Newcoming::Waits: break;
  }
  const auto now = Clock::now();
  const auto until = WaitsUntil(newcomer);
  if (mayWait && now < until) {
    // Looked at again soon while its handshake moves on, then less and less often.
    if (handshaking && newcomer.connection->HandshakeEnded()) newcomer.lookAgainAfter = kFirstLookAgain;
    newcomer.nextLook = std::min(now + newcomer.lookAgainAfter, until);
    newcomer.lookAgainAfter *= 2;
    return false;
  }
  newcomer.connection->Refuse(protocol::ErrorCode::ServiceBusy,
                              "the service has as many connections without the token as it takes");
  return true;
}

Clock::time_point CallService::WaitsUntil(const Newcomer& newcomer) const {
  if (newcomer.connection->Encrypted()) {
    const auto ended = newcomer.connection->HandshakeEnded();
    return std::min(newcomer.accepted + kHandshakeGrace, ended ? *ended + kHelloGrace : Clock::time_point::max());
  }
  return newcomer.accepted + kHelloGrace;
}

void CallService::LookAtTheWaiting() {
  std::erase_if(waiting_, [this](Newcomer& newcomer) { return Place(newcomer, true); });
  if (waiting_.empty()) return;
  waitingTimer_.expires_after(kFirstLookAgain);
  waitingTimer_.async_wait([this](const asio::error_code& error) {
    if (!error && !shuttingDown_) LookAtTheWaiting();
  });
}

void CallService::Start(Newcomer& newcomer, bool authenticated) {
  try {
    threads_.Start([this, connection = newcomer.connection, number = newcomer.number]() mutable {
      try {
        connection->Serve();
      } catch (const std::exception& failure) {
        context_.log.Line("[" + std::to_string(number) + "] the connection failed inside the service: " +
                          failure.what());
      }
      connection.reset();
      asio::post(io_, [this, number] { Closed(number); });
    });
  } catch (const std::system_error& failure) {
    newcomer.connection->Refuse(protocol::ErrorCode::ServiceBusy,
                                std::string("no thread for the connection: ") + failure.what());
    return;
  }
  places_.emplace(newcomer.number, authenticated);
  if (!authenticated) ++unauthenticated_;
}

void CallService::Authenticated(std::uint64_t number) {
  const auto place = places_.find(number);
  if (place == places_.end() || place->second) return;
  place->second = true;
  --unauthenticated_;
}

void CallService::Shutdown(std::function<void()> done) {
  shuttingDown_ = true;
  context_.stopping = true;
  whenShutDown_ = std::move(done);
  asio::error_code ignored;
  acceptor_.close(ignored);
  waitingTimer_.cancel();
  for (auto& newcomer : std::exchange(waiting_, {}))
    newcomer.connection->Refuse(protocol::ErrorCode::ShuttingDown, protocol::Describe(protocol::ErrorCode::ShuttingDown));
  if (places_.empty() && whenShutDown_) std::exchange(whenShutDown_, nullptr)();
}

void CallService::Closed(std::uint64_t number) {
  const auto place = places_.find(number);
  if (place != places_.end()) {
    if (!place->second) --unauthenticated_;
    places_.erase(place);
  }
  if (shuttingDown_ && places_.empty() && whenShutDown_) std::exchange(whenShutDown_, nullptr)();
}

}  // namespace marvox::service
