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

private:
  std::atomic<platform::SearchHandle> nextSearch_ = 1;
};

class DeviceSystemInfo final : public platform::SystemInfo {
public:
  bool QueryVersion(platform::OsVersionRecord& record) override;
  bool QuerySystemParameterText(std::uint32_t parameter, char16_t* buffer, std::uint32_t units) override;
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
