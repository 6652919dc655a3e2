#pragma once
#include "marvox/platform/platform.h"

// Thin calls of the real Win32 API.
namespace marvox::win32 {

class Win32LocalHeap final : public platform::LocalHeap {
public:
  std::uint8_t* Allocate(std::size_t size, bool zeroFill) override;
  void Release(void* block) override;
  const platform::HeapLedger* Ledger() const override { return nullptr; }
};

class Win32FileSystem final : public platform::FileSystem {
public:
  std::optional<platform::SearchHandle> FindFirst(std::u16string_view path, platform::FindRecord& first) override;
  void FindClose(platform::SearchHandle search) override;
};

class Win32SystemInfo final : public platform::SystemInfo {
public:
  bool QueryVersion(platform::OsVersionRecord& record) override;
  bool QuerySystemParameterText(std::uint32_t parameter, char16_t* buffer, std::uint32_t units) override;
};

class Win32Libraries final : public platform::Libraries {
public:
  platform::ModuleHandle LoadedModule(std::u16string_view name) override;
  platform::ModuleHandle Load(std::u16string_view path) override;
  platform::ExportedFunction FindExport(platform::ModuleHandle module, std::u16string_view name) override;
  void Unload(platform::ModuleHandle module) override;
};

class Win32NamedLocks final : public platform::NamedLocks {
public:
  std::optional<platform::LockHandle> Acquire(std::u16string_view name,
                                              std::optional<std::chrono::milliseconds> timeout) override;
  void Release(platform::LockHandle lock) override;
};

class Win32WindowManager final : public platform::WindowManager {
public:
  std::optional<platform::WindowHandle> FindTopLevel(std::u16string_view className) override;
  bool Post(platform::WindowHandle window, const platform::WindowMessage& message) override;
  std::int64_t Send(platform::WindowHandle window, const platform::WindowMessage& message) override;
  bool HostWindow(std::u16string_view className, const platform::MessageHandler& handler) override;
};

class Win32Processes final : public platform::Processes {
public:
  bool Create(std::u16string_view application, const std::optional<std::u16string>& commandLine,
              platform::ProcessRecord& record) override;
  void CloseHandle(platform::ProcessHandle handle) override;
};

class Win32SharedMemory final : public platform::SharedMemory {
public:
  std::optional<platform::SharedBlockHandle> CreateOrOpen(std::u16string_view name, std::uint32_t size) override;
  std::optional<platform::SharedView> MapView(platform::SharedBlockHandle block) override;
  void Unmap(const platform::SharedView& view) override;
  void Close(platform::SharedBlockHandle block) override;
};

}  // namespace marvox::win32
