// marvox-window-poster: hands messages to the runtime's window from a
// process of its own, which a test may start as another user.
//   CLASS NUMBER   posts message NUMBER to the window of CLASS, then sends
//                  NUMBER + 1; prints what the send answered. Exits with 1
//                  when there is no such window or the post is not taken.
#include <iostream>
#include <string>

#include "marvox/platform/platform.h"
#include "marvox/text/utf16.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: marvox-window-poster CLASS NUMBER\n";
    return 2;
  }
  auto& windows = marvox::platform::DefaultPlatform().windows;
  const auto window = windows.FindTopLevel(marvox::text::FromUtf8(argv[1]).value_or(u""));
  const auto number = static_cast<std::uint32_t>(std::stoul(argv[2]));
  if (!window || !windows.Post(*window, {number, 0, 0})) {
    std::cerr << "marvox-window-poster: no window of class " << argv[1] << " took the message\n";
    return 1;
  }
  std::cout << windows.Send(*window, {number + 1, 0, 0}) << "\n";
  return 0;
}
