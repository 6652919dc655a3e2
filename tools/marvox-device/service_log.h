#pragma once
#include <chrono>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "marvox/host/remote_module.h"

namespace marvox::service {

// How much the service logs: every line, or all but those of calls that ran
// and answered (refusals, protocol errors, breaches of the call contract,
// lost connections, warnings and the start-up lines always stay).
enum class LogLevel { Calls, Errors };

struct LogOptions {
  LogLevel level = LogLevel::Calls;
  // The request and reply bytes of every call logged.
  bool traceBytes = false;
};

// The service's log on standard error: whole lines in the order they were
// logged, at most one write of the system per line (lines logged while one
// is written go out together in the next write). Nothing secret is ever
// handed to it: callers pass names, sizes and outcomes, and request or reply
// bytes only when tracing is asked for.
class ServiceLog {
public:
  ServiceLog(std::ostream& out, LogOptions options) : out_(out), options_(options) {}

  void Line(std::string_view text);
  // The line of a finished call, and its bytes when tracing; then a line
  // for each breach of the call contract.
  void Call(std::uint64_t connection, std::string_view name, std::span<const std::uint8_t> request,
            const host::CallOutcome& outcome, std::chrono::steady_clock::duration took);

private:
  std::ostream& out_;
  LogOptions options_;
  std::mutex lock_;
  std::string pending_, outgoing_;
  bool writing_ = false;
  std::time_t stampedSecond_ = -1;
  char stamp_[32] = "";
};

// Text from a client made safe for a log line: printable ASCII as it is,
// every other byte as \xNN, at most limit bytes of it.
std::string Printable(std::string_view text, std::size_t limit = 64);

}  // namespace marvox::service
