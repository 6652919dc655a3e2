#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A request to the dashboard's HTTP server and its reply, as the dashboard
// sees them: the HTTP library stays inside the server.
namespace marvox::client {

struct HttpRequest {
  std::string method;                                       // as sent: GET, POST...
  std::string path;                                         // the target up to its query
  std::string query;                                        // after '?', as sent
  std::vector<std::pair<std::string, std::string>> headers;  // in the order sent
  std::string body;                                         // empty until the server has read it

  // The first value of the header of that name (compared without regard to
  // case); empty when none was sent.
  std::string Header(std::string_view name) const;
  // The value of the query's parameter of that name, percent-decoded; empty
  // when none.
  std::string QueryValue(std::string_view name) const;
};

struct HttpReply {
  int status = 200;
  std::string contentType;
  std::string body;
};

}  // namespace marvox::client
