#include <winsock2.h>

#include <algorithm>

#include "marvox/host_platform/stream_sockets.h"

namespace marvox::platform {
namespace {

// A timed-out blocking read leaves a Windows socket in no defined state:
// the socket does not block, and a wait of the slice comes first (none for
// a read that does not wait, which may come before the socket is readied).
bool Ready(std::uintptr_t socket, SHORT events, bool wait = true) {
  WSAPOLLFD watched{static_cast<SOCKET>(socket), events, 0};
  return WSAPoll(&watched, 1, wait ? static_cast<INT>(kSocketWaitSlice.count()) : 0) > 0;
}

SocketTransfer Outcome(int moved, std::size_t& count, std::error_code& error) {
  if (moved > 0) {
    count = static_cast<std::size_t>(moved);
    return SocketTransfer::Moved;
  }
  if (moved == 0) return SocketTransfer::Ended;
  const int code = WSAGetLastError();
  if (code == WSAEWOULDBLOCK || code == WSAEINTR) return SocketTransfer::Waited;
  error = std::error_code(code, std::system_category());
  return SocketTransfer::Failed;
}

int Chunk(std::size_t size) { return static_cast<int>(std::min<std::size_t>(size, 1 << 30)); }

}  // namespace

std::error_code PrepareListener(std::uintptr_t socket) {
  const BOOL on = TRUE;
  if (setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                 sizeof on) != 0)
    return std::error_code(WSAGetLastError(), std::system_category());
  return {};
}

bool PrepareSocketForWaits(std::uintptr_t socket) {
  u_long nonBlocking = 1;
  return ioctlsocket(static_cast<SOCKET>(socket), FIONBIO, &nonBlocking) == 0;
}

SocketTransfer Receive(std::uintptr_t socket, std::span<std::uint8_t> into, std::size_t& received,
                       std::error_code& error, bool wait) {
  received = 0;
  if (!Ready(socket, POLLRDNORM, wait)) return SocketTransfer::Waited;
  return Outcome(recv(static_cast<SOCKET>(socket), reinterpret_cast<char*>(into.data()), Chunk(into.size()), 0),
                 received, error);
}

SocketTransfer Send(std::uintptr_t socket, std::span<const std::uint8_t> bytes, std::size_t& sent,
                    std::error_code& error) {
  sent = 0;
  const auto moved = send(static_cast<SOCKET>(socket), reinterpret_cast<const char*>(bytes.data()), Chunk(bytes.size()), 0);
  if (moved < 0 && WSAGetLastError() == WSAEWOULDBLOCK) {
    Ready(socket, POLLWRNORM);
    return SocketTransfer::Waited;
  }
  const auto outcome = Outcome(moved, sent, error);
  return outcome == SocketTransfer::Ended ? SocketTransfer::Waited : outcome;
}

}  // namespace marvox::platform
