#include <winsock2.h>

#include "marvox/desktop/sockets.h"

namespace marvox::desktop {

std::uint32_t StartSockets() {
  WSADATA data;
  return static_cast<std::uint32_t>(WSAStartup(MAKEWORD(2, 2), &data));
}

bool SocketsStarted() {
  const SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (probe != INVALID_SOCKET) {
    closesocket(probe);
    return true;
  }
  return WSAGetLastError() != WSANOTINITIALISED;
}

}  // namespace marvox::desktop
