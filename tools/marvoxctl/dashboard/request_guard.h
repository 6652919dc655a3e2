#pragma once
#include <optional>
#include <string>

// What every request to the dashboard must show before it is served: that
// it was sent to the address the dashboard listens on (not to a name that a
// foreign page made point at loopback), and the key of the URL the
// dashboard printed. Actions are POSTs of JSON: a page elsewhere in the
// browser can send neither the key nor JSON to it.
namespace marvox::client {

struct RequestSeen {
  std::string method;       // GET, POST...
  std::string hostHeader;   // as sent; empty when none
  std::string origin;       // the Origin header; empty when none
  std::string contentType;  // of a POST
  std::string key;          // from the query's key, or the X-Dashboard-Key header
};

struct Refusal {
  int status;  // HTTP
  std::string reason;
};

class RequestGuard {
public:
  RequestGuard(std::string authority, std::uint16_t port, std::string key)
      : authority_(std::move(authority)), port_(port), key_(std::move(key)) {}
  // Nothing when the request may be served.
  std::optional<Refusal> Check(const RequestSeen& request) const;
  const std::string& key() const { return key_; }

private:
  std::string authority_;
  std::uint16_t port_;
  std::string key_;
};

// A fresh key of 32 random bytes in hex.
std::string FreshDashboardKey();

}  // namespace marvox::client
