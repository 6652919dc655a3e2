// Asio starts Winsock from a static object in every file that includes it;
// in a DLL those run inside DllMain, under the loader lock, where WSAStartup
// and WSACleanup must not be called. This object, made before all of them
// (101 is the first priority a program may give), tells asio that rapi.dll
// starts Winsock itself: the session does, when first made (exports.cpp).
#include <asio/detail/winsock_init.hpp>

namespace {

__attribute__((init_priority(101))) const asio::detail::winsock_init<>::manual winsockStartedByTheBridge;

}  // namespace
