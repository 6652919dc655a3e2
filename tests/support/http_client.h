#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// An HTTP/1.1 client for the tests and benchmarks of the dashboard, on a
// loopback port: whole exchanges, and the raw bytes that no ordinary client
// sends (a header trickled a byte at a time).
namespace marvox::testing {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpAnswer {
  int status = 0;
  HttpHeaders headers;
  std::string body;
  bool keepAlive = false;  // the server keeps the connection open

  // The first value of the header of that name; empty when none.
  std::string Header(std::string_view name) const;
};

class HttpConnection {
public:
  // Connects to 127.0.0.1:port; see connected().
  explicit HttpConnection(std::uint16_t port);
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  bool connected() const;
  // Sends the request (with Host 127.0.0.1:port unless headers give one)
  // and reads its answer; nothing when none came whole within the timeout
  // or the connection failed.
  std::optional<HttpAnswer> Exchange(const std::string& method, const std::string& target, const HttpHeaders& headers = {},
                                     const std::string& body = {},
                                     std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // False when the bytes could not be written.
  bool SendRaw(std::string_view bytes);
  // Whether the server closes the connection within the wait (anything it
  // sends before is read and dropped).
  bool ClosedWithin(std::chrono::milliseconds wait);

private:
  struct State;
  std::unique_ptr<State> state_;
};

// One exchange on a connection of its own.
std::optional<HttpAnswer> HttpExchange(std::uint16_t port, const std::string& method, const std::string& target,
                                       const HttpHeaders& headers = {}, const std::string& body = {},
                                       std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace marvox::testing
