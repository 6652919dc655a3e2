#pragma once
#include <chrono>
#include <cstdint>
#include <span>
#include <system_error>

// For the device service, whose connections each have a thread that reads,
// calls and answers in turn: one of the machine's connected sockets (the
// native handle of an asio socket) read and written with waits of at most
// kSocketWaitSlice each, so that the thread can look at its deadlines and at
// the service's stop in between. Costs one system call for a read or a
// write that need not wait.
namespace marvox::platform {

inline constexpr std::chrono::milliseconds kSocketWaitSlice{50};

// Readies a connected socket for Receive and Send that wait; false when the
// system refuses. A Receive that does not wait, and a Send of a few bytes
// into a fresh connection, need no readying.
bool PrepareSocketForWaits(std::uintptr_t socket);

enum class SocketTransfer {
  Moved,   // some bytes were read or written
  Waited,  // nothing could move within the slice
  Ended,   // the peer closed the connection (reading only)
  Failed,  // the connection broke: error tells how
};

// With wait false, only what has arrived already is read: waited means none.
SocketTransfer Receive(std::uintptr_t socket, std::span<std::uint8_t> into, std::size_t& received,
                       std::error_code& error, bool wait = true);
SocketTransfer Send(std::uintptr_t socket, std::span<const std::uint8_t> bytes, std::size_t& sent,
                    std::error_code& error);

// Readies a socket that is about to be bound for listening (the device
// service's, the dashboard's): it takes its address back at once when its
// program restarts, and no other socket can share the address and take the
// connections (and tokens) meant for it. On Linux SO_REUSEADDR, never
// SO_REUSEPORT; on Windows SO_EXCLUSIVEADDRUSE, since there SO_REUSEADDR
// would let another program bind the same port.
std::error_code PrepareListener(std::uintptr_t socket);

}  // namespace marvox::platform
