#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "dashboard/http/http_exchange.h"

// The dashboard's HTTP/1.1 server. One thread serves every connection, none
// of which ever waits on it: a slow client costs a socket, never a thread.
// A request's header must arrive whole within 5 seconds of the connection's
// start (or of the reply before it, on a connection kept alive) and within
// 8 KiB, its body within 5 seconds more and 64 KiB; else the connection is
// closed. Connections that have not yet sent a request the screen let
// through (strangers) hold at most 192 of the 256 places, and the oldest
// stranger makes way for a new connection, so that strangers never take
// every place.
namespace marvox::client {

using HttpRespond = std::function<void(HttpReply)>;

struct HttpHandlers {
  // Looks at each request before its body is read: a reply given ends the
  // exchange and the connection.
  std::function<std::optional<HttpReply>(const HttpRequest&)> screen;
  // Serves a request the screen let through: respond is called once, now or
  // later, from any thread.
  std::function<void(HttpRequest, HttpRespond)> serve;
};

class HttpServer {
public:
  // replyHeaders go with every reply, refusals too.
  explicit HttpServer(std::vector<std::pair<std::string, std::string>> replyHeaders);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds the address (an IP address; port 0 picks a free one), which no
  // other socket may share, and listens. What failed, in words, when it
  // cannot.
  std::optional<std::string> Listen(const std::string& host, std::uint16_t port);
  std::uint16_t port() const;
  // Run returns when one of these signals arrives.
  void StopOn(std::span<const int> signals);
  // Serves on the calling thread until stopped (connections made since
  // Listen wait for it).
  void Run(HttpHandlers handlers);
  // From any thread.
  void Stop();

private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace marvox::client
