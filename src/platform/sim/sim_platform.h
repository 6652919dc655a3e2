#pragma once
#include <array>
#include <atomic>
#include <filesystem>
#include <memory>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "marvox/platform/platform.h"

// The simulated device's answers to the platform interfaces.
namespace marvox::sim {

class TrackedLocalHeap final : public platform::LocalHeap, public platform::HeapLedger {
public:
  std::uint8_t* Allocate(std::size_t size, bool zeroFill) override;
  void Release(void* block) override;
  const platform::HeapLedger* Ledger() const override { return this; }
  std::optional<LiveBlock> Find(const void* block) const override;
  std::size_t LiveBlockCount() const override;
  std::uint64_t StrayReleasesOnThisThread() const override;

private:
  // The blocks, spread over shards by address: the calls of many threads at
  // once seldom wait for one another.
  struct Shard {
    std::mutex lock;
    std::unordered_map<const void*, LiveBlock> live;
  };
  Shard& ShardOf(const void* block) const;

  mutable std::array<Shard, 16> shards_;
  std::atomic<std::uint64_t> nextSerial_ = 1;
};

class DeviceFileSystem final : public platform::FileSystem {
public:
  std::optional<platform::SearchHandle> FindFirst(std::u16string_view path, platform::FindRecord& first) override;
  void FindClose(platform::SearchHandle search) override;
  platform::FileError Open(std::u16string_view path, platform::FileOpenMode mode, platform::FileHandle& file) override;
  platform::FileError Read(platform::FileHandle file, std::span<std::uint8_t> into, std::size_t& read) override;
  platform::FileError Write(platform::FileHandle file, std::span<const std::uint8_t> bytes,
                            std::size_t& written) override;
  platform::FileError Seek(platform::FileHandle file, std::int64_t offset, platform::SeekOrigin origin,
                           std::uint64_t& position) override;
  platform::FileError Flush(platform::FileHandle file) override;
  platform::FileError Close(platform::FileHandle file) override;
  platform::FileError Delete(std::u16string_view path) override;
  platform::FileError Replace(std::u16string_view replacement, std::u16string_view target) override;

private:
  std::atomic<platform::SearchHandle> nextSearch_ = 1;
};

class DeviceSystemInfo final : public platform::SystemInfo {
public:
  bool QueryVersion(platform::OsVersionRecord& record) override;
  bool QuerySystemParameterText(std::uint32_t parameter, char16_t* buffer, std::uint32_t units) override;
  std::u16string DecodeCodePageText(std::span<const std::uint8_t> bytes) override;
};

class DeviceLibraries final : public platform::Libraries {
public:
  platform::ModuleHandle LoadedModule(std::u16string_view name) override;
  platform::ModuleHandle Load(std::u16string_view path) override;
  platform::ExportedFunction FindExport(platform::ModuleHandle module, std::u16string_view name) override;
  void Unload(platform::ModuleHandle module) override;
};

class DeviceNamedLocks final : public platform::NamedLocks {
public:
  std::optional<platform::LockHandle> Acquire(std::u16string_view name,
                                              std::optional<std::chrono::milliseconds> timeout) override;
  void Release(platform::LockHandle lock) override;
};

class RegistryStore;

// Key handles are this process's own, as on the device: a table from handle
// to the open store and key. The predefined keys need no opening and reach
// the store of the device the process is on at the time of each call.
class DeviceRegistry final : public platform::Registry {
public:
  platform::RegistryStatus OpenKey(platform::RegistryKey parent, std::u16string_view path, std::uint32_t access,
                                   platform::RegistryKey& opened) override;
  platform::RegistryStatus CreateKey(platform::RegistryKey parent, std::u16string_view path, std::uint32_t access,
                                     platform::RegistryKey& opened) override;
  platform::RegistryStatus QueryValue(platform::RegistryKey key, std::u16string_view name, std::uint32_t& type,
                                      std::uint8_t* data, std::uint32_t& size) override;
  platform::RegistryStatus SetValue(platform::RegistryKey key, std::optional<std::u16string_view> name,
                                    std::uint32_t type, std::span<const std::uint8_t> data) override;
  platform::RegistryStatus CloseKey(platform::RegistryKey key) override;
  platform::RegistryStatus DeleteTree(platform::RegistryKey key, std::u16string_view path) override;

private:
  struct OpenedKey {
    std::shared_ptr<RegistryStore> store;
    std::int64_t id = 0;
    std::uint32_t access = 0;
  };
  // Opens, or with create creates, the key at path below parent.
  platform::RegistryStatus Reach(platform::RegistryKey parent, std::u16string_view path, std::uint32_t access,
                                 bool create, platform::RegistryKey& opened);
  platform::RegistryStatus Find(platform::RegistryKey key, OpenedKey& found);
  platform::RegistryStatus CurrentStore(std::shared_ptr<RegistryStore>& store);
  platform::RegistryKey Enter(OpenedKey key);

  std::mutex lock_;
  std::unordered_map<platform::RegistryKey, OpenedKey> opened_;
  platform::RegistryKey nextHandle_ = 0x1000;
};

class DeviceWindowManager final : public platform::WindowManager {
public:
  std::optional<platform::WindowHandle> FindTopLevel(std::u16string_view className) override;
  bool Post(platform::WindowHandle window, const platform::WindowMessage& message) override;
  std::int64_t Send(platform::WindowHandle window, const platform::WindowMessage& message) override;
  bool HostWindow(std::u16string_view className, const platform::MessageHandler& handler) override;
};

class DeviceProcesses final : public platform::Processes {
public:
  bool Create(std::u16string_view application, const std::optional<std::u16string>& commandLine,
              platform::ProcessRecord& record) override;
  void CloseHandle(platform::ProcessHandle handle) override;
};

class DeviceSharedMemory final : public platform::SharedMemory {
public:
  std::optional<platform::SharedBlockHandle> CreateOrOpen(std::u16string_view name, std::uint32_t size) override;
  std::optional<platform::SharedView> MapView(platform::SharedBlockHandle block) override;
  void Unmap(const platform::SharedView& view) override;
  void Close(platform::SharedBlockHandle block) override;
};

}  // namespace marvox::sim
