#pragma once
#include <chrono>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace marvox::service {

// The service's log on standard error: whole lines, one writer at a time.
// Nothing secret is ever handed to it: callers pass names, sizes and
// outcomes, and request or reply bytes only when tracing is asked for.
class ServiceLog {
public:
  ServiceLog(std::ostream& out, bool traceBytes) : out_(out), traceBytes_(traceBytes) {}

  void Line(std::string_view text);
  // The one line of a finished call, and its bytes when tracing.
  void Call(std::uint64_t connection, std::string_view name, std::span<const std::uint8_t> request,
            std::span<const std::uint8_t> reply, std::chrono::steady_clock::duration took);

private:
  std::ostream& out_;
  bool traceBytes_;
  std::mutex lock_;
};

// Text from a client made safe for a log line: printable ASCII as it is,
// every other byte as \xNN, at most limit bytes of it.
std::string Printable(std::string_view text, std::size_t limit = 64);

}  // namespace marvox::service
