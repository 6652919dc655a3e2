#pragma once
#include <atomic>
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
  std::uint64_t StrayReleasesOnThisThread() const override;

private:
  mutable std::mutex lock_;
  std::unordered_map<const void*, LiveBlock> live_;
  std::uint64_t nextSerial_ = 1;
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

}  // namespace marvox::sim
