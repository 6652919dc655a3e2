#include "service_log.h"

#include <charconv>
#include <cstdio>
#include <ctime>

#include "bytes.h"

namespace marvox::service {

void ServiceLog::Line(std::string_view text) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::unique_lock held(lock_);
  if (now != stampedSecond_) {
    // gmtime's result is shared; the lock covers it.
    stampedSecond_ = now;
    std::strftime(stamp_, sizeof stamp_, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
  }
  pending_.append(stamp_).append(" marvox-device: ").append(text).push_back('\n');
  // One caller at a time writes, everything pending at once; the others
  // leave their lines to it rather than wait.
  if (writing_) return;
  writing_ = true;
  while (!pending_.empty()) {
    pending_.swap(outgoing_);
    held.unlock();
    out_.write(outgoing_.data(), static_cast<std::streamsize>(outgoing_.size()));
    out_.flush();
    outgoing_.clear();
    held.lock();
  }
  writing_ = false;
}

void ServiceLog::Call(std::uint64_t connection, std::string_view name, std::span<const std::uint8_t> request,
                      const host::CallOutcome& outcome, std::chrono::steady_clock::duration took) {
  const std::string prefix = "[" + std::to_string(connection) + "] ";
  if (options_.level == LogLevel::Calls || !outcome.breaches.empty()) {
    char duration[32];
    const auto milliseconds = std::chrono::duration<double, std::milli>(took).count();
    *std::to_chars(duration, duration + sizeof duration - 1, milliseconds, std::chars_format::fixed, 3).ptr = '\0';
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::string first =
        outcome.reply.empty() ? "none" : std::string{kHex[outcome.reply[0] >> 4], kHex[outcome.reply[0] & 0xF]};
    std::string line = prefix + "call " + std::string(name) + ": request " + std::to_string(request.size()) +
                       " bytes, " +
                       (outcome.replyWithheld ? std::string("reply withheld")
                                              : "reply " + std::to_string(outcome.reply.size()) + " bytes") +
                       ", " + duration + " ms, first reply byte " + first;
    if (options_.traceBytes) {
      line += "\n    request: " + tools::FormatHex(request) + "\n    reply:   " + tools::FormatHex(outcome.reply);
    }
    Line(line);
  }
  for (const auto& breach : outcome.breaches) Line(prefix + "CONTRACT BREACH in " + std::string(name) + ": " + breach);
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
