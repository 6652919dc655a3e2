#pragma once
#include <CLI/CLI.hpp>
#include <string>

// marvox-sim registry list|get|set: the simulated device's registry from
// the command line.
namespace marvox::simulator {

struct RegistryOptions {
  std::string key;   // "HKEY_LOCAL_MACHINE\Software\...", the root name in any case
  std::string name;  // empty: the unnamed value
  std::string data;
  std::string copy;  // list: a registry copy saved on the device, by device path
  bool number = false;  // set a 32-bit number instead of a string
};

struct RegistryCommands {
  CLI::App* list;
  CLI::App* get;
  CLI::App* set;
};

RegistryCommands AddRegistryCommands(CLI::App& app, RegistryOptions& options);

// Runs the chosen command on the current device; the process's exit status.
int RunRegistryCommand(const RegistryCommands& commands, const RegistryOptions& options);

}  // namespace marvox::simulator
