#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "user_folders.h"

// The devices a user runs commands on, listed by hand in a TOML file: one
// table per device under "devices", named by the device's name.
namespace marvox::client {

struct InventoryDevice {
  std::string name;
  std::string host;
  std::uint16_t port = 0;
  std::filesystem::path tokenFile;  // a relative path is taken from the inventory's folder
  std::vector<std::string> tags;
  // Protocol 1 in plain text, to a service started with --plain; loopback only.
  bool plain = false;
};

struct Inventory {
  std::filesystem::path file;
  std::vector<InventoryDevice> devices;  // by name
};

// Throws UsageError, naming the file and the line, for a file that cannot be
// read or is not an inventory: a path that is not a plain file of at most
// 16 MiB, a device without a token file, one named "all", a tag that is
// also a device's name, plain text to a host that is not loopback, keys or
// values of the wrong kind.
Inventory LoadInventory(const std::filesystem::path& file);

// devices.toml in the user's configuration folder.
std::filesystem::path DefaultInventoryFile(const Environment& environment);

// The devices that the values name, each a device's name or a tag ("all":
// every device), by name. A value that names nothing is a usage error.
std::vector<InventoryDevice> SelectDevices(const Inventory& inventory, const std::vector<std::string>& values);

}  // namespace marvox::client
