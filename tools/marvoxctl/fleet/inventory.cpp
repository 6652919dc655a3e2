#include "inventory.h"

#include <algorithm>
#include <set>

#include <toml++/toml.h>

#include "client_credentials.h"
#include "frames.h"
#include "marvox/host_platform/bounded_reads.h"
#include "requests.h"

namespace marvox::client {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kEveryDevice = "all";

std::string At(const fs::path& file, const toml::source_region& where) {
  return file.string() + " line " + std::to_string(where.begin.line) + ": ";
}

// Far more than any inventory holds; a path that is not a plain file (a
// folder, a FIFO, a device, a pipe of the shell's <(...)) is not read.
constexpr std::size_t kMaxInventoryBytes = 16u << 20;

std::string ReadWhole(const fs::path& file) {
  auto read = platform::ReadPlainFile(file, kMaxInventoryBytes);
  const auto refused = [&](const std::string& why) { return UsageError("the inventory " + file.string() + " " + why); };
  switch (read.reading) {
    case platform::FileReading::Read: return std::move(read.contents);
    case platform::FileReading::Missing: throw refused("does not exist");
    case platform::FileReading::NotPlainFile:
    case platform::FileReading::NotPrivate:
      throw refused("is not a plain file (a folder, a pipe or a device is not read as an inventory)");
    case platform::FileReading::TooLarge: throw refused("is larger than an inventory is read (16 MiB)");
    case platform::FileReading::Unreadable: break;
  }
  throw refused("cannot be read");
}

// A tag that is also a device's name would make --on NAME select both.
void CheckTagsAreNoNames(const Inventory& inventory) {
  std::set<std::string> names;
  for (const auto& device : inventory.devices) names.insert(device.name);
  for (const auto& device : inventory.devices) {
    for (const auto& tag : device.tags) {
      if (names.count(tag))
        throw UsageError(inventory.file.string() + ": the device " + device.name + " has the tag " + tag +
                         ", which is the name of the device " + tag + ": --on " + tag +
                         " would select both; rename the tag or the device");
    }
  }
}

// One [devices.NAME] table.
InventoryDevice ReadDevice(const fs::path& file, std::string name, const toml::node& node) {
  const auto where = At(file, node.source()) + "the device " + name;
  if (name == kEveryDevice) throw UsageError(where + ": \"all\" is the word of --on for every device, not a name");
  const auto* table = node.as_table();
  if (!table) throw UsageError(where + " is not a table of host, port, token-file, tags and plain");
  InventoryDevice device{std::move(name), "127.0.0.1", protocol::kDefaultPort, {}, {}, false};
  const auto text = [&](const toml::node& value, std::string_view key) {
    const auto* string = value.as_string();
    if (!string || string->get().empty()) throw UsageError(where + ": " + std::string(key) + " must be a text");
    return string->get();
  };
  for (const auto& [key, value] : *table) {
    if (key == "host") {
      device.host = text(value, "host");
    } else if (key == "port") {
      const auto* port = value.as_integer();
      if (!port || port->get() < 1 || port->get() > 65535)
        throw UsageError(where + ": port must be a number from 1 to 65535");
      device.port = static_cast<std::uint16_t>(port->get());
    } else if (key == "token-file") {
      device.tokenFile = file.parent_path() / PathFromUtf8(text(value, "token-file"));
    } else if (key == "tags") {
      const auto* tags = value.as_array();
      if (!tags || !tags->is_homogeneous(toml::node_type::string))
        throw UsageError(where + ": tags must be a list of texts, such as [\"line2\", \"mixers\"]");
      for (const auto& tag : *tags) device.tags.push_back(tag.as_string()->get());
    } else if (key == "plain") {
      const auto* plain = value.as_boolean();
      if (!plain) throw UsageError(where + ": plain must be true or false");
      device.plain = plain->get();
    } else {
      throw UsageError(where + " has \"" + std::string(key.str()) +
                       "\", which is none of host, port, token-file, tags and plain");
    }
  }
  if (device.tokenFile.empty()) throw UsageError(where + " has no token-file");
  if (device.plain) {
    if (const auto refusal = PlainRefusal(device.host)) throw UsageError(where + ": plain = true, but " + *refusal);
  }
  return device;
}

}  // namespace

Inventory LoadInventory(const fs::path& file) {
  const auto text = ReadWhole(file);
  toml::table root;
  try {
    root = toml::parse(text, file.string());
  } catch (const toml::parse_error& error) {
    throw UsageError(At(file, error.source()) + std::string(error.description()));
  }
  Inventory inventory{file, {}};
  for (const auto& [key, node] : root) {
    if (key != "devices" || !node.is_table())
      throw UsageError(At(file, key.source()) + "an inventory holds [devices.NAME] tables only, not \"" +
                       std::string(key.str()) + "\"");
    for (const auto& [name, device] : *node.as_table())
      inventory.devices.push_back(ReadDevice(file, std::string(name.str()), device));
  }
  std::sort(inventory.devices.begin(), inventory.devices.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  CheckTagsAreNoNames(inventory);
  return inventory;
}

fs::path DefaultInventoryFile(const Environment& environment) { return ConfigFolder(environment) / "devices.toml"; }

std::vector<InventoryDevice> SelectDevices(const Inventory& inventory, const std::vector<std::string>& values) {
  std::set<std::string> chosen;
  for (const auto& value : values) {
    bool named = false;
    for (const auto& device : inventory.devices) {
      if (value == kEveryDevice || device.name == value ||
          std::find(device.tags.begin(), device.tags.end(), value) != device.tags.end()) {
        chosen.insert(device.name);
        named = true;
      }
    }
    if (!named)
      throw UsageError("--on " + value + ": " +
                       (inventory.devices.empty() ? "the inventory " + inventory.file.string() + " lists no devices"
                                                  : "no device or tag of " + inventory.file.string() + " has that name"));
  }
  std::vector<InventoryDevice> selected;
  for (const auto& device : inventory.devices) {
    if (chosen.count(device.name)) selected.push_back(device);
  }
  return selected;
}

}  // namespace marvox::client
