#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <asio.hpp>

#include "deadline.h"

namespace marvox::client {

// Where the device service at host and port may be: a numeric address as it
// is, never looked up; a name looked up in a thread of its own, which the
// caller waits for until the deadline or until cancelled becomes true, and
// which is then left to end alone (a lookup cannot be stopped). Throws
// ClientFailure: Unreachable for a name that names nothing, TimedOut,
// Cancelled.
std::vector<asio::ip::tcp::endpoint> FindService(const std::string& host, std::uint16_t port,
                                                 const Deadline& deadline, const std::atomic<bool>& cancelled);

}  // namespace marvox::client
