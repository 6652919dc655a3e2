#include "service_log.h"

#include <cstdio>
#include <ctime>

#include "bytes.h"

namespace marvox::service {
namespace {

std::string Timestamp() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
  return text;
}

}  // namespace

void ServiceLog::Line(std::string_view text) {
  std::lock_guard guard(lock_);
  // gmtime's result is shared; the lock covers it.
  out_ << Timestamp() << " marvox-device: " << text << std::endl;
}

void ServiceLog::Call(std::uint64_t connection, std::string_view name, std::span<const std::uint8_t> request,
                      std::span<const std::uint8_t> reply, std::chrono::steady_clock::duration took) {
  char duration[32];
  std::snprintf(duration, sizeof duration, "%.3f ms", std::chrono::duration<double, std::milli>(took).count());
  char first[8] = "none";
  if (!reply.empty()) std::snprintf(first, sizeof first, "%02X", reply[0]);
  std::string line = "[" + std::to_string(connection) + "] call " + std::string(name) + ": request " +
                     std::to_string(request.size()) + " bytes, reply " + std::to_string(reply.size()) + " bytes, " +
                     duration + ", first reply byte " + first;
  if (traceBytes_) {
    line += "\n    request: " + tools::FormatHex(request) + "\n    reply:   " + tools::FormatHex(reply);
  }
  Line(line);
}

std::string Printable(std::string_view text, std::size_t limit) {
  std::string shown;
  for (const char character : text.substr(0, limit)) {
    const auto byte = static_cast<unsigned char>(character);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      shown += character;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    }
  }
  if (text.size() > limit) shown += "...";
  return shown;
}

}  // namespace marvox::service
