#pragma once
#include "marvox/platform/platform.h"

// Platform concerns that forward every operation to another one, so that a
// test overrides just the operation it is about (to count calls or make one
// fail) and the rest stays real.
namespace marvox::testing {

class ForwardingFileSystem : public platform::FileSystem {
public:
  explicit ForwardingFileSystem(platform::FileSystem& target) : target_(target) {}
  std::optional<platform::SearchHandle> FindFirst(std::u16string_view path, platform::FindRecord& first) override {
    return target_.FindFirst(path, first);
  }
  void FindClose(platform::SearchHandle search) override { target_.FindClose(search); }
  platform::FileError Open(std::u16string_view path, platform::FileOpenMode mode, platform::FileHandle& file) override {
    return target_.Open(path, mode, file);
  }
  platform::FileError Read(platform::FileHandle file, std::span<std::uint8_t> into, std::size_t& read) override {
    return target_.Read(file, into, read);
  }
  platform::FileError Write(platform::FileHandle file, std::span<const std::uint8_t> bytes,
                            std::size_t& written) override {
    return target_.Write(file, bytes, written);
  }
  platform::FileError Seek(platform::FileHandle file, std::int64_t offset, platform::SeekOrigin origin,
                           std::uint64_t& position) override {
    return target_.Seek(file, offset, origin, position);
  }
  platform::FileError Flush(platform::FileHandle file) override { return target_.Flush(file); }
  platform::FileError Close(platform::FileHandle file) override { return target_.Close(file); }
  platform::FileError Delete(std::u16string_view path) override { return target_.Delete(path); }
  platform::FileError Replace(std::u16string_view replacement, std::u16string_view target) override {
    return target_.Replace(replacement, target);
  }

private:
  platform::FileSystem& target_;
};

class ForwardingLibraries : public platform::Libraries {
public:
  explicit ForwardingLibraries(platform::Libraries& target) : target_(target) {}
  platform::ModuleHandle LoadedModule(std::u16string_view name) override { return target_.LoadedModule(name); }
  platform::ModuleHandle Load(std::u16string_view path) override { return target_.Load(path); }
  platform::ExportedFunction FindExport(platform::ModuleHandle module, std::u16string_view name) override {
    return target_.FindExport(module, name);
  }
  void Unload(platform::ModuleHandle module) override { target_.Unload(module); }

private:
  platform::Libraries& target_;
};

class ForwardingSystemInfo : public platform::SystemInfo {
public:
  explicit ForwardingSystemInfo(platform::SystemInfo& target) : target_(target) {}
  bool QueryVersion(platform::OsVersionRecord& record) override { return target_.QueryVersion(record); }
  bool QuerySystemParameterText(std::uint32_t parameter, char16_t* buffer, std::uint32_t units) override {
    return target_.QuerySystemParameterText(parameter, buffer, units);
  }
  std::u16string DecodeCodePageText(std::span<const std::uint8_t> bytes) override {
    return target_.DecodeCodePageText(bytes);
  }

private:
  platform::SystemInfo& target_;
};

class ForwardingRegistry : public platform::Registry {
public:
  explicit ForwardingRegistry(platform::Registry& target) : target_(target) {}
  platform::RegistryStatus OpenKey(platform::RegistryKey parent, std::u16string_view path, std::uint32_t access,
                                   platform::RegistryKey& opened) override {
    return target_.OpenKey(parent, path, access, opened);
  }
  platform::RegistryStatus CreateKey(platform::RegistryKey parent, std::u16string_view path, std::uint32_t access,
                                     platform::RegistryKey& opened) override {
    return target_.CreateKey(parent, path, access, opened);
  }
  platform::RegistryStatus QueryValue(platform::RegistryKey key, std::u16string_view name, std::uint32_t& type,
                                      std::uint8_t* data, std::uint32_t& size) override {
    return target_.QueryValue(key, name, type, data, size);
  }
  platform::RegistryStatus SetValue(platform::RegistryKey key, std::optional<std::u16string_view> name,
                                    std::uint32_t type, std::span<const std::uint8_t> data) override {
    return target_.SetValue(key, name, type, data);
  }
  platform::RegistryStatus CloseKey(platform::RegistryKey key) override { return target_.CloseKey(key); }
  platform::RegistryStatus DeleteTree(platform::RegistryKey key, std::u16string_view path) override {
    return target_.DeleteTree(key, path);
  }

private:
  platform::Registry& target_;
};

class ForwardingNamedLocks : public platform::NamedLocks {
public:
  explicit ForwardingNamedLocks(platform::NamedLocks& target) : target_(target) {}
  std::optional<platform::LockHandle> Acquire(std::u16string_view name,
                                              std::optional<std::chrono::milliseconds> timeout) override {
    return target_.Acquire(name, timeout);
  }
  void Release(platform::LockHandle lock) override { target_.Release(lock); }

private:
  platform::NamedLocks& target_;
};

class ForwardingWindowManager : public platform::WindowManager {
public:
  explicit ForwardingWindowManager(platform::WindowManager& target) : target_(target) {}
  std::optional<platform::WindowHandle> FindTopLevel(std::u16string_view className) override {
    return target_.FindTopLevel(className);
  }
  bool Post(platform::WindowHandle window, const platform::WindowMessage& message) override {
    return target_.Post(window, message);
  }
  std::int64_t Send(platform::WindowHandle window, const platform::WindowMessage& message) override {
    return target_.Send(window, message);
  }
  bool HostWindow(std::u16string_view className, const platform::MessageHandler& handler) override {
    return target_.HostWindow(className, handler);
  }

private:
  platform::WindowManager& target_;
};

class ForwardingProcesses : public platform::Processes {
public:
  explicit ForwardingProcesses(platform::Processes& target) : target_(target) {}
  bool Create(std::u16string_view application, const std::optional<std::u16string>& commandLine,
              platform::ProcessRecord& record) override {
    return target_.Create(application, commandLine, record);
  }
  void CloseHandle(platform::ProcessHandle handle) override { target_.CloseHandle(handle); }

private:
  platform::Processes& target_;
};

class ForwardingSharedMemory : public platform::SharedMemory {
public:
  explicit ForwardingSharedMemory(platform::SharedMemory& target) : target_(target) {}
  std::optional<platform::SharedBlockHandle> CreateOrOpen(std::u16string_view name, std::uint32_t size) override {
    return target_.CreateOrOpen(name, size);
  }
  std::optional<platform::SharedView> MapView(platform::SharedBlockHandle block) override {
    return target_.MapView(block);
  }
  void Unmap(const platform::SharedView& view) override { target_.Unmap(view); }
  void Close(platform::SharedBlockHandle block) override { target_.Close(block); }

private:
  platform::SharedMemory& target_;
};

// A platform like base with one concern replaced.
Platform With(const Platform& base, platform::FileSystem& files);
Platform With(const Platform& base, platform::Libraries& libraries);
Platform With(const Platform& base, platform::SystemInfo& system);
Platform With(const Platform& base, platform::Registry& registry);
Platform With(const Platform& base, platform::NamedLocks& locks);
Platform With(const Platform& base, platform::WindowManager& windows);
Platform With(const Platform& base, platform::Processes& processes);
Platform With(const Platform& base, platform::SharedMemory& sharedMemory);

}  // namespace marvox::testing
