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
};

class Win32SystemInfo final : public platform::SystemInfo {
public:
  bool QueryVersion(platform::OsVersionRecord& record) override;
  bool QuerySystemParameterText(std::uint32_t parameter, char16_t* buffer, std::uint32_t units) override;
  std::u16string DecodeCodePageText(std::span<const std::uint8_t> bytes) override;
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

class Win32Registry final : public platform::Registry {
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
