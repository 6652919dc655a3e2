#pragma once
#include <cstdint>

// Windows only: Winsock, which every process starts before its first socket.
namespace marvox::desktop {

// Starts Winsock for this process: 0, or the error it answered. For a DLL
// that starts it on first use, outside DllMain, where neither the start nor
// its end may be made; the start stands until the process ends.
std::uint32_t StartSockets();

// Whether Winsock has been started in this process, by anyone: a socket is
// asked for and closed at once, which leaves every start as it was.
bool SocketsStarted();

}  // namespace marvox::desktop
