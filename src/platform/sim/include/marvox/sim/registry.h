#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The simulated device's registry store as tools and tests see it, without
// a key being opened.
namespace marvox::sim {

// The store of the device in folder.
std::filesystem::path RegistryStoreFile(const std::filesystem::path& folder);

struct StoredValue {
  std::u16string name;  // empty: the key's unnamed value
  std::uint32_t type;
  std::vector<std::uint8_t> data;
};

struct StoredKey {
  std::u16string path;  // from its root, "HKEY_LOCAL_MACHINE\Software\..."
  std::vector<StoredValue> values;
};

// Every key of a registry store (a device's, or a copy that the device
// saved), each key before its subkeys, names as they were created. Throws
// std::runtime_error when the file is not a registry store.
std::vector<StoredKey> ReadRegistryStore(const std::filesystem::path& file);

}  // namespace marvox::sim
