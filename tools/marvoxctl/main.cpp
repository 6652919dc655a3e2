// marvoxctl: the desktop client of the device service.
#include <iostream>

#include "commands.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return marvox::client::RunMarvoxctl(arguments, std::cin, std::cout, std::cerr);
}
