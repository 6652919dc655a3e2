// The dashboard's HTTP server on Boost.Beast, over Boost.Asio (the rest of
// marvoxctl speaks standalone Asio; the two never meet).
#include "dashboard/http/http_server.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include <list>

#include "marvox/host_platform/stream_sockets.h"

namespace marvox::client {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr auto kHeaderDeadline = std::chrono::seconds(5);
constexpr auto kBodyDeadline = std::chrono::seconds(5);
constexpr auto kWriteDeadline = std::chrono::seconds(10);
constexpr std::uint32_t kMaxHeaderBytes = 8 * 1024;
constexpr std::uint64_t kMaxBodyBytes = 64 * 1024;
constexpr std::size_t kMaxConnections = 256;
constexpr std::size_t kMaxStrangers = 192;
// After a failed accept (no descriptor left, say), before the next.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);

class Connection;

// What every connection shares; touched on the server's thread only.
struct Served {
  HttpHandlers handlers;
  std::vector<std::pair<std::string, std::string>> replyHeaders;
  std::size_t connections = 0;
  std::list<std::weak_ptr<Connection>> strangers;  // oldest first
};

HttpRequest Seen(const http::request_header<>& header) {
  HttpRequest request;
  request.method = std::string(header.method_string());
  const std::string_view target = header.target();
  const auto question = target.find('?');
  request.path = std::string(target.substr(0, question));
  if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));
  for (const auto& field : header) request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  return request;
}

HttpReply Plain(int status, const std::string& text) { return {status, "text/plain; charset=utf-8", text + "\n"}; }

class Connection : public std::enable_shared_from_this<Connection> {
public:
  Connection(tcp::socket socket, Served& served) : stream_(std::move(socket)), served_(served) {}

  void Start() {
    ++served_.connections;
    stranger_ = served_.strangers.insert(served_.strangers.end(), weak_from_this());
    ReadHeader();
  }

  // Closes it at once: its pending read or write ends as aborted.
  void End() {
    if (ended_) return;
    ended_ = true;
    Unlist();
    --served_.connections;
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
  }

private:
  // No longer a stranger, or no longer open.
  void Unlist() {
    if (stranger_ == served_.strangers.end()) return;
    served_.strangers.erase(stranger_);
    stranger_ = served_.strangers.end();
  }

  void ReadHeader() {
    parser_.emplace();
    parser_->header_limit(kMaxHeaderBytes);
    parser_->body_limit(kMaxBodyBytes);
    stream_.expires_after(kHeaderDeadline);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code error, std::size_t) { self->OnHeader(error); });
  }

  void OnHeader(beast::error_code error) {
    if (error) return Failed(error);
    request_ = Seen(parser_->get().base());
    if (parser_->get().count(http::field::host) != 1)
      return Write(Plain(400, "refused: a request names its host once"), true);
    if (auto refusal = served_.handlers.screen(request_)) return Write(std::move(*refusal), true);
    Unlist();
    if (parser_->is_done()) return Serve();
    stream_.expires_after(kBodyDeadline);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code error, std::size_t) { self->OnBody(error); });
  }

  void OnBody(beast::error_code error) {
    if (error) return Failed(error);
    request_.body = std::move(parser_->get().body());
    Serve();
  }

  void Serve() {
    stream_.expires_never();
    const bool close = !parser_->get().keep_alive();
    served_.handlers.serve(std::move(request_), [self = shared_from_this(), close](HttpReply reply) {
      auto executor = self->stream_.get_executor();
      asio::post(executor, [self, reply = std::move(reply), close]() mutable { self->Write(std::move(reply), close); });
    });
  }

  // A request too large is told why; one cut off by its deadline, by the
  // client or by the server's stop ends without a word.
  void Failed(beast::error_code error) {
    if (error == http::error::header_limit) return Write(Plain(431, "refused: the request's header is too large"), true);
    if (error == http::error::body_limit) return Write(Plain(413, "refused: the request is too large"), true);
    const bool unparsed = error.category() == http::make_error_code(http::error::bad_method).category();
    if (!unparsed || error == http::error::end_of_stream || error == http::error::partial_message) return End();
    Write(Plain(400, "refused: not an HTTP request"), true);
  }

  void Write(HttpReply reply, bool close) {
    response_ = {};
    response_.version(11);
    response_.result(static_cast<unsigned>(reply.status));
    for (const auto& [name, value] : served_.replyHeaders) response_.set(name, value);
    if (!reply.contentType.empty()) response_.set(http::field::content_type, reply.contentType);
    response_.body() = std::move(reply.body);
    response_.keep_alive(!close);
    response_.prepare_payload();
    stream_.expires_after(kWriteDeadline);
    http::async_write(stream_, response_, [self = shared_from_this(), close](beast::error_code error, std::size_t) {
      if (error || close) return self->End();
      self->ReadHeader();
    });
  }

  beast::tcp_stream stream_;
  Served& served_;
  std::list<std::weak_ptr<Connection>>::iterator stranger_ = served_.strangers.end();
  beast::flat_buffer buffer_{kMaxHeaderBytes + kMaxBodyBytes};
  std::optional<http::request_parser<http::string_body>> parser_;
  HttpRequest request_;
  http::response<http::string_body> response_;
  bool ended_ = false;
};

}  // namespace

struct HttpServer::State {
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  asio::steady_timer acceptPause{io};
  std::optional<asio::signal_set> signals;
  Served served;

  void Accept() {
    acceptor.async_accept([this](beast::error_code error, tcp::socket socket) {
      if (error == asio::error::operation_aborted) return;
      if (error) {
        acceptPause.expires_after(kAcceptPause);
        return acceptPause.async_wait([this](beast::error_code paused) {
          if (!paused) Accept();
        });
      }
      Admit(std::move(socket));
      Accept();
    });
  }

  void Admit(tcp::socket socket) {
    if (served.strangers.size() >= kMaxStrangers) {
      if (const auto oldest = served.strangers.front().lock()) {
        oldest->End();
      } else {
        served.strangers.pop_front();
      }
    }
    if (served.connections >= kMaxConnections) return;  // closed as it goes
    std::make_shared<Connection>(std::move(socket), served)->Start();
  }
};

HttpServer::HttpServer(std::vector<std::pair<std::string, std::string>> replyHeaders)
    : state_(std::make_unique<State>()) {
  state_->served.replyHeaders = std::move(replyHeaders);
}

HttpServer::~HttpServer() = default;

std::optional<std::string> HttpServer::Listen(const std::string& host, std::uint16_t port) {
  beast::error_code error;
  const auto address = asio::ip::make_address(host, error);
  const tcp::endpoint endpoint(address, port);
  auto& acceptor = state_->acceptor;
  if (!error) acceptor.open(endpoint.protocol(), error);
  if (!error) {
    if (const auto prepared = platform::PrepareListener(acceptor.native_handle()))
      error.assign(prepared.value(), beast::system_category());
  }
  if (!error) acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) return error.message();
  state_->Accept();
  return std::nullopt;
}

std::uint16_t HttpServer::port() const {
  beast::error_code ignored;
  return state_->acceptor.local_endpoint(ignored).port();
}

void HttpServer::StopOn(std::span<const int> signals) {
  auto& watched = state_->signals.emplace(state_->io);
  for (const int signal : signals) watched.add(signal);
  watched.async_wait([this](beast::error_code error, int) {
    if (!error) Stop();
  });
}

void HttpServer::Run(HttpHandlers handlers) {
  state_->served.handlers = std::move(handlers);
  state_->io.run();
}

void HttpServer::Stop() { state_->io.stop(); }

}  // namespace marvox::client
