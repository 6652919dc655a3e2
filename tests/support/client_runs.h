#pragma once
#include <sstream>
#include <string>
#include <vector>

#include "client_credentials.h"
#include "commands.h"
#include "service_process.h"

namespace marvox::testing {

// What a client of the service shows and checks.
inline client::ClientCredentials CredentialsOf(const ServiceProcess& service) {
  return {service.token(), service.plain() ? std::nullopt : std::optional(service.pin())};
}

// One run of marvoxctl, in this process, against a running service.
struct ClientRun {
  int status = -1;
  std::string out, err;
};

inline ClientRun RunClient(const ServiceProcess& service, std::vector<std::string> arguments) {
  std::vector<std::string> words = {"--port", std::to_string(service.port()), "--token-file",
                                    service.tokenFile().string()};
  if (service.plain()) words.push_back("--plain");
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::ostringstream out, err;
  const int status = client::RunMarvoxctl(words, out, err);
  return {status, out.str(), err.str()};
}

}  // namespace marvox::testing
