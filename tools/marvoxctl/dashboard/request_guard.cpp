#include "request_guard.h"

#include <stdexcept>

#include "marvox/host/service_token.h"

namespace marvox::client {

std::optional<Refusal> RequestGuard::Check(const RequestSeen& request) const {
  // A browser leaves out the port it need not say.
  const bool defaultPort = port_ == 80 && request.hostHeader + ":80" == authority_;
  if (request.hostHeader != authority_ && !defaultPort)
    return Refusal{421, "refused: this dashboard answers only requests sent to " + authority_};
  if (!request.origin.empty() && request.origin != "http://" + authority_)
    return Refusal{403, "refused: a request from another site's page"};
  if (request.key.empty() || !host::TokensEqual(key_, request.key))
    return Refusal{403, "refused: open the address with the key that marvoxctl dashboard printed"};
  if (request.method == "POST" && request.contentType.rfind("application/json", 0) != 0)
    return Refusal{415, "refused: actions are sent as JSON"};
  if (request.method != "GET" && request.method != "POST") return Refusal{405, "refused: only GET and POST"};
  return std::nullopt;
}

std::string FreshDashboardKey() {
  auto key = host::FreshToken();
  if (!key) throw std::runtime_error("the system gave no secure random numbers for a key");
  return *key;
}

}  // namespace marvox::client
