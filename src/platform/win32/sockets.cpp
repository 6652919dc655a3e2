#include <winsock2.h>

#include "marvox/desktop/sockets.h"

namespace marvox::desktop {

bool SocketsStarted() {
  const SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (probe != INVALID_SOCKET) {
    closesocket(probe);
    return true;
  }
  return WSAGetLastError() != WSANOTINITIALISED;
}

}  // namespace marvox::desktop
