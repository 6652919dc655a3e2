#pragma once
#include <filesystem>
#include <string>

#include "connection.h"

namespace marvox::service {

struct ServeOptions {
  std::filesystem::path modulePath;
  std::string address = "127.0.0.1";
  std::uint16_t port = protocol::kDefaultPort;
  std::filesystem::path tokenFile;
  // Empty: beside the token file, <token-file>.key.
  std::filesystem::path keyFile;
  // Protocol 1 in plain text, on loopback addresses only.
  bool plain = false;
  // Written with the port once the service listens, for whoever started it.
  std::filesystem::path portFile;
  ServiceLimits limits;
  LogOptions log;
  // Empty: the log goes to standard error.
  std::filesystem::path logFile;
  std::uint64_t logFileBytes = 4u << 20;
  // Why the device's state folder is refused (see platform::SettleDevice):
  // the service logs it and does not start.
  std::string deviceProblem;
};

// Answers remote calls over the network until SIGINT or SIGTERM (on Windows
// also the console's break event, and the end of the user's session); a
// second signal ends it at once. The exit
// status tells a clean stop (0), a service that could not start (1) and a
// usage error (2).
int RunServe(const ServeOptions& options);

// Stops the running service as SIGINT and SIGTERM do (on Windows also the
// console's break event and the end of the session): it takes no more connections, ends idle ones with
// error 10, lets running calls finish and answers them, and RunServe returns
// 0. A second request ends the process at once. Callable from any thread;
// does nothing when no service runs.
void RequestServiceStop();

}  // namespace marvox::service
