#include <algorithm>

#include "device_paths.h"
#include "marvox/sim/device.h"
#include "marvox/sim/registry.h"
#include "sim_platform.h"
#include "registry_store.h"

namespace marvox::sim {
namespace {

using platform::RegistryStatus;

// Whatever goes wrong below (memory, the file system) is a failed registry
// operation, never an exception in the caller.
template <class Operation>
RegistryStatus Guarded(Operation operation) noexcept {
  try {
    return operation();
  } catch (...) {
    return platform::kRegistryIoFailed;
  }
}

}  // namespace

// One stat of the store file finds a store kept open; only one not open yet
// needs the device, which is made when missing.
RegistryStatus DeviceRegistry::CurrentStore(std::shared_ptr<RegistryStore>& store) {
  store = KeptStoreIfOpen(DeviceFolderFile(SelectedDeviceFolderText(), kRegistryStoreFileName).c_str());
  if (store) return platform::kRegistrySuccess;
  const auto folder = DeviceFolderIfAvailable();
  if (!folder) return platform::kRegistryIoFailed;
  return KeptStore(RegistryStoreFile(*folder), store);
}

RegistryStatus DeviceRegistry::Find(platform::RegistryKey key, OpenedKey& found) {
  if (const auto root = PredefinedKeyId(key)) {
    found.id = *root;
    found.access = platform::kKeyAllAccess;
    return CurrentStore(found.store);
  }
  std::lock_guard guard(lock_);
  const auto entry = opened_.find(key);
  if (entry == opened_.end()) return platform::kRegistryInvalidHandle;
  found = entry->second;
  return platform::kRegistrySuccess;
}

platform::RegistryKey DeviceRegistry::Enter(OpenedKey key) {
  std::lock_guard guard(lock_);
  const auto handle = nextHandle_;
  nextHandle_ += 4;
  opened_.emplace(handle, std::move(key));
  return handle;
}

RegistryStatus DeviceRegistry::Reach(platform::RegistryKey parent, std::u16string_view path, std::uint32_t access,
                                     bool create, platform::RegistryKey& opened) {
  return Guarded([&] {
    const auto names = StoreKeyPath(path);
    if (!names) return platform::kRegistryInvalidParameter;
    OpenedKey from;
    if (const auto status = Find(parent, from)) return status;
    StoredKeyId key = 0;
    const auto status =
        create ? from.store->CreateKey(from.id, *names, key) : from.store->FindKey(from.id, *names, key);
    if (status) return status;
    opened = Enter({from.store, key, access});
    return platform::kRegistrySuccess;
  });
}

RegistryStatus DeviceRegistry::OpenKey(platform::RegistryKey parent, std::u16string_view path, std::uint32_t access,
                                       platform::RegistryKey& opened) {
  return Reach(parent, path, access, false, opened);
}

RegistryStatus DeviceRegistry::CreateKey(platform::RegistryKey parent, std::u16string_view path, std::uint32_t access,
                                         platform::RegistryKey& opened) {
  return Reach(parent, path, access, true, opened);
}

RegistryStatus DeviceRegistry::QueryValue(platform::RegistryKey key, std::u16string_view name, std::uint32_t& type,
                                          std::uint8_t* data, std::uint32_t& size) {
  return Guarded([&] {
    const auto stored = StoreName(name);
    if (!stored) return platform::kRegistryInvalidParameter;
    OpenedKey found;
    if (const auto status = Find(key, found)) return status;
    if (!(found.access & platform::kKeyQueryValue)) return platform::kRegistryAccessDenied;
    std::vector<std::uint8_t> bytes;
    if (const auto status = found.store->ReadValue(found.id, *stored, type, bytes)) return status;
    const auto capacity = size;
    size = static_cast<std::uint32_t>(bytes.size());
    if (!data) return platform::kRegistrySuccess;
    if (bytes.size() > capacity) return platform::kRegistryMoreData;
    std::copy(bytes.begin(), bytes.end(), data);
    return platform::kRegistrySuccess;
  });
}

RegistryStatus DeviceRegistry::SetValue(platform::RegistryKey key, std::optional<std::u16string_view> name,
                                        std::uint32_t type, std::span<const std::uint8_t> data) {
  return Guarded([&] {
    const auto stored = StoreName(name.value_or(u""));
    if (!stored) return platform::kRegistryInvalidParameter;
    OpenedKey found;
    if (const auto status = Find(key, found)) return status;
    if (!(found.access & platform::kKeySetValue)) return platform::kRegistryAccessDenied;
    return found.store->WriteValue(found.id, *stored, type, data);
  });
}

RegistryStatus DeviceRegistry::CloseKey(platform::RegistryKey key) {
  if (PredefinedKeyId(key)) return platform::kRegistrySuccess;
  std::shared_ptr<RegistryStore> released;  // closed after the table is unlocked
  std::lock_guard guard(lock_);
  const auto entry = opened_.find(key);
  if (entry == opened_.end()) return platform::kRegistryInvalidHandle;
  released = std::move(entry->second.store);
  opened_.erase(entry);
  return platform::kRegistrySuccess;
}

RegistryStatus DeviceRegistry::DeleteTree(platform::RegistryKey key, std::u16string_view path) {
  return Guarded([&] {
    const auto names = StoreKeyPath(path);
    if (!names) return platform::kRegistryInvalidParameter;
    OpenedKey found;
    if (const auto status = Find(key, found)) return status;
    return found.store->DeleteTree(found.id, *names);
  });
}

}  // namespace marvox::sim
