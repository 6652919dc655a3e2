#pragma once

// Windows only: Winsock, which every process starts before its first socket.
namespace marvox::desktop {

// Whether Winsock has been started in this process, by anyone: a socket is
// asked for and closed at once, which leaves every start as it was.
bool SocketsStarted();

}  // namespace marvox::desktop
