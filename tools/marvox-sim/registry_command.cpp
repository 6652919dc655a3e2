#include "registry_command.h"

#include <charconv>
#include <iostream>
#include <optional>
#include <vector>

#include "bytes.h"
#include "marvox/platform/platform.h"
#include "marvox/sim/device.h"
#include "marvox/sim/registry.h"
#include "marvox/text/letter_case.h"
#include "marvox/text/little_endian.h"
#include "marvox/text/utf16.h"

namespace marvox::simulator {
namespace {

struct KeyName {
  platform::RegistryKey root;
  std::u16string path;  // below the root
};

// "ROOT" or "ROOT\path"; nothing when ROOT is not a root-key name.
std::optional<KeyName> ParseKey(const std::string& key) {
  const auto text = text::FromUtf8(key);
  if (!text) return std::nullopt;
  const auto separator = std::min(text->find(u'\\'), text->size());
  for (const auto& root : platform::kPredefinedKeys) {
    if (text::EqualsIgnoreCase(std::u16string_view(*text).substr(0, separator), root.name)) {
      return KeyName{root.handle, text->substr(std::min(separator + 1, text->size()))};
    }
  }
  return std::nullopt;
}

std::string TypeName(std::uint32_t type) {
  static const char* const kNames[] = {"REG_NONE", "REG_SZ", "REG_EXPAND_SZ", "REG_BINARY", "REG_DWORD"};
  return type < std::size(kNames) ? kNames[type] : "type " + std::to_string(type);
}

// Strings as text up to their terminator, 32-bit numbers in decimal, the
// rest as hex.
std::string Describe(std::uint32_t type, const std::vector<std::uint8_t>& data) {
  if (type == platform::kRegistryString || type == 2) {
    std::size_t end = 0;
    while (end + 1 < data.size() && (data[end] | data[end + 1]) != 0) end += 2;
    return TypeName(type) + " \"" + tools::PrintableUtf16(std::span(data).first(end)) + "\"";
  }
  if (type == platform::kRegistryNumber32 && data.size() == 4) {
    return TypeName(type) + " " + std::to_string(text::ReadLe32(data.data()));
  }
  return TypeName(type) + " " + (data.empty() ? "(empty)" : tools::FormatHex(data));
}

std::string Utf8(std::u16string_view text) { return text::ToUtf8(text).value_or("?"); }

// Listing "ROOT\A" shows it and the keys below it, not "ROOT\AB".
bool IsAtOrBelow(const std::u16string& path, const std::u16string& key) {
  if (key.empty()) return true;
  if (path.size() < key.size() || !text::EqualsIgnoreCase(std::u16string_view(path).substr(0, key.size()), key)) {
    return false;
  }
  return path.size() == key.size() || path[key.size()] == u'\\';
}

// The device's own store, or a copy of it that the device saved.
std::optional<std::filesystem::path> StoreToList(const RegistryOptions& options) {
  if (!options.copy.empty()) {
    const auto path = text::FromUtf8(options.copy);
    return path ? sim::HostPath(*path) : std::nullopt;
  }
  // Opening a root makes the store when the device has none yet.
  auto& registry = platform::DefaultPlatform().registry;
  platform::RegistryKey opened = 0;
  if (registry.OpenKey(platform::kPredefinedKeys[0].handle, u"", platform::kKeyQueryValue, opened) == 0) {
    registry.CloseKey(opened);
  }
  return sim::RegistryStoreFile(sim::CurrentDeviceFolder());
}

int List(const RegistryOptions& options) {
  const auto store = StoreToList(options);
  if (!store) {
    std::cerr << "marvox-sim: --copy takes a device path, such as \\registry.copy\n";
    return 2;
  }
  const auto wanted = text::FromUtf8(options.key).value_or(u"");
  for (const auto& key : sim::ReadRegistryStore(*store)) {
    if (!IsAtOrBelow(key.path, wanted)) continue;
    std::cout << Utf8(key.path) << "\n";
    for (const auto& value : key.values) {
      std::cout << "    " << (value.name.empty() ? "(unnamed)" : Utf8(value.name)) << " = "
                << Describe(value.type, value.data) << "\n";
    }
  }
  return 0;
}

int Get(const KeyName& key, const std::u16string& name) {
  auto& registry = platform::DefaultPlatform().registry;
  platform::RegistryKey opened = 0;
  if (const auto status = registry.OpenKey(key.root, key.path, platform::kKeyQueryValue, opened)) {
    std::cerr << "marvox-sim: no such key (error " << status << ")\n";
    return 1;
  }
  std::uint32_t type = 0, size = 0;
  auto status = registry.QueryValue(opened, name, type, nullptr, size);
  std::vector<std::uint8_t> data(size);
  if (status == 0) status = registry.QueryValue(opened, name, type, data.data(), size);
  registry.CloseKey(opened);
  if (status != 0) {
    std::cerr << "marvox-sim: no such value (error " << status << ")\n";
    return 1;
  }
  data.resize(size);
  std::cout << Describe(type, data) << "\n";
  return 0;
}

int Set(const KeyName& key, const std::u16string& name, const RegistryOptions& options) {
  std::vector<std::uint8_t> data;
  std::uint32_t type = platform::kRegistryString;
  if (options.number) {
    std::uint32_t number = 0;
    const auto [end, error] = std::from_chars(options.data.data(), options.data.data() + options.data.size(), number);
    if (error != std::errc() || end != options.data.data() + options.data.size()) {
      std::cerr << "marvox-sim: --number takes a whole number from 0 to 4294967295\n";
      return 2;
    }
    type = platform::kRegistryNumber32;
    text::AppendLe32(data, number);
  } else {
    const auto text = text::FromUtf8(options.data);
    if (!text) {
      std::cerr << "marvox-sim: the data is not UTF-8\n";
      return 2;
    }
    text::AppendUtf16Le(data, *text + u'\0');
  }
  auto& registry = platform::DefaultPlatform().registry;
  platform::RegistryKey opened = 0;
  auto status = registry.CreateKey(key.root, key.path, platform::kKeyAllAccess, opened);
  if (status == 0) {
    status = registry.SetValue(opened, name, type, data);
    registry.CloseKey(opened);
  }
  if (status != 0) {
    std::cerr << "marvox-sim: the value was not stored (error " << status << ")\n";
    return 1;
  }
  return 0;
}

}  // namespace

RegistryCommands AddRegistryCommands(CLI::App& app, RegistryOptions& options) {
  auto* registry = app.add_subcommand("registry", "inspect and change the device's registry");
  registry->require_subcommand(1);
  RegistryCommands commands{};
  commands.list = registry->add_subcommand("list", "print the keys and values at and below KEY (default: all)");
  commands.list->add_option("key", options.key, "a key, such as HKEY_LOCAL_MACHINE\\Software");
  commands.list->add_option("--copy", options.copy, "list a registry copy that the device saved, by its device path");
  commands.get = registry->add_subcommand("get", "print one value");
  commands.get->add_option("key", options.key, "the key, such as HKEY_LOCAL_MACHINE\\Software\\Marvox")->required();
  commands.get->add_option("name", options.name, "the value's name (default: the unnamed value)");
  commands.set = registry->add_subcommand("set", "store a string value (or a 32-bit number), creating the key");
  commands.set->add_option("key", options.key, "the key, such as HKEY_LOCAL_MACHINE\\Software\\Marvox")->required();
  commands.set->add_option("name", options.name, "the value's name; \"\" is the unnamed value")->required();
  commands.set->add_option("data", options.data, "the text to store")->required();
  commands.set->add_flag("--number", options.number, "store data as a 32-bit number");
  return commands;
}

int RunRegistryCommand(const RegistryCommands& commands, const RegistryOptions& options) {
  const auto key = ParseKey(options.key);
  const auto name = text::FromUtf8(options.name);
  // A listing of all keys names none.
  const bool listsAll = *commands.list && options.key.empty();
  if ((!key && !listsAll) || !name) {
    std::cerr << "marvox-sim: a key starts with a root key name, such as HKEY_LOCAL_MACHINE\n";
    return 2;
  }
  if (*commands.list) return List(options);
  return *commands.get ? Get(*key, *name) : Set(*key, *name, options);
}

}  // namespace marvox::simulator
