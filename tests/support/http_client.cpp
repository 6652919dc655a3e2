#include "http_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <functional>

namespace marvox::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

bool SameName(std::string_view a, std::string_view b) {
  return beast::iequals(a, b);
}

}  // namespace

std::string HttpAnswer::Header(std::string_view name) const {
  const auto found = std::find_if(headers.begin(), headers.end(), [&](const auto& header) { return SameName(header.first, name); });
  return found == headers.end() ? std::string() : found->second;
}

struct HttpConnection::State {
  asio::io_context io;
  tcp::socket socket{io};
  std::uint16_t port = 0;
  beast::flat_buffer buffer;
  bool connected = false;

  // Runs the started operation until it finishes or time runs out; false
  // (and the operation cancelled) then.
  bool RunFor(const bool& finished, std::chrono::milliseconds timeout) {
    io.restart();
    io.run_for(timeout);
    if (finished) return true;
    beast::error_code ignored;
    socket.cancel(ignored);
    io.restart();
    io.run();
    return false;
  }
};

HttpConnection::HttpConnection(std::uint16_t port) : state_(std::make_unique<State>()) {
  state_->port = port;
  beast::error_code error;
  state_->socket.connect({asio::ip::address_v4::loopback(), port}, error);
  state_->connected = !error;
}

HttpConnection::~HttpConnection() = default;

bool HttpConnection::connected() const { return state_->connected; }

std::optional<HttpAnswer> HttpConnection::Exchange(const std::string& method, const std::string& target,
                                                   const HttpHeaders& headers, const std::string& body,
                                                   std::chrono::milliseconds timeout) {
  if (!state_->connected) return std::nullopt;
  http::request<http::string_body> request{http::string_to_verb(method), target, 11};
  request.method_string(method);
  request.set(http::field::host, "127.0.0.1:" + std::to_string(state_->port));
  for (const auto& [name, value] : headers) request.set(name, value);
  request.body() = body;
  request.prepare_payload();

  http::response_parser<http::string_body> parser;
  parser.body_limit(64 * 1024 * 1024);
  bool finished = false;
  beast::error_code failure;
  http::async_write(state_->socket, request, [&](beast::error_code error, std::size_t) {
    if (error) {
      failure = error;
      finished = true;
      return;
    }
    http::async_read(state_->socket, state_->buffer, parser, [&](beast::error_code error, std::size_t) {
      failure = error;
      finished = true;
    });
  });
  if (!state_->RunFor(finished, timeout) || failure) {
    // Halfway through an exchange, the connection serves no other.
    beast::error_code ignored;
    state_->socket.close(ignored);
    return std::nullopt;
  }
  const auto& response = parser.get();
  HttpAnswer answer{static_cast<int>(response.result_int()), {}, response.body(), response.keep_alive()};
  for (const auto& field : response)
    answer.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  return answer;
}

bool HttpConnection::SendRaw(std::string_view bytes) {
  beast::error_code error;
  asio::write(state_->socket, asio::buffer(bytes.data(), bytes.size()), error);
  return !error;
}

bool HttpConnection::ClosedWithin(std::chrono::milliseconds wait) {
  bool closed = false;
  char scrap[1024];
  std::function<void()> read = [&] {
    state_->socket.async_read_some(asio::buffer(scrap), [&](beast::error_code error, std::size_t) {
      if (error == asio::error::operation_aborted) return;
      if (error) {
        closed = true;
        return;
      }
      read();
    });
  };
  read();
  return state_->RunFor(closed, wait);
}

std::optional<HttpAnswer> HttpExchange(std::uint16_t port, const std::string& method, const std::string& target,
                                       const HttpHeaders& headers, const std::string& body,
                                       std::chrono::milliseconds timeout) {
  HttpConnection connection(port);
  return connection.Exchange(method, target, headers, body, timeout);
}

}  // namespace marvox::testing
