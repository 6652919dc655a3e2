#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>

#include "marvox/host_platform/stream_sockets.h"

namespace marvox::platform {
namespace {

// A blocking socket whose reads and writes give up after the slice: one
// system call whether or not it waits.
SocketTransfer Outcome(ssize_t moved, std::size_t& count, std::error_code& error) {
  if (moved > 0) {
    count = static_cast<std::size_t>(moved);
    return SocketTransfer::Moved;
  }
  if (moved == 0) return SocketTransfer::Ended;
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return SocketTransfer::Waited;
  error = std::error_code(errno, std::system_category());
  return SocketTransfer::Failed;
}

}  // namespace

std::error_code PrepareListener(std::uintptr_t socket) {
  const int on = 1;
  if (setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
    return std::error_code(errno, std::system_category());
  return {};
}

bool PrepareSocketForWaits(std::uintptr_t socket) {
  const int descriptor = static_cast<int>(socket);
  const int flags = fcntl(descriptor, F_GETFL);
  const timeval slice{0, static_cast<suseconds_t>(std::chrono::microseconds(kSocketWaitSlice).count())};
  return flags >= 0 && fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0 &&
         setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &slice, sizeof slice) == 0 &&
         setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &slice, sizeof slice) == 0;
}

SocketTransfer Receive(std::uintptr_t socket, std::span<std::uint8_t> into, std::size_t& received,
                       std::error_code& error, bool wait) {
  received = 0;
  return Outcome(recv(static_cast<int>(socket), into.data(), into.size(), wait ? 0 : MSG_DONTWAIT), received, error);
}

SocketTransfer Send(std::uintptr_t socket, std::span<const std::uint8_t> bytes, std::size_t& sent,
                    std::error_code& error) {
  sent = 0;
  // A peer gone is an error to tell, not a signal that ends the service.
  const auto moved = send(static_cast<int>(socket), bytes.data(), bytes.size(), MSG_NOSIGNAL);
  const auto outcome = Outcome(moved, sent, error);
  return outcome == SocketTransfer::Ended ? SocketTransfer::Waited : outcome;
}

}  // namespace marvox::platform
