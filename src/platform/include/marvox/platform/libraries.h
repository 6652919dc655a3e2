#pragma once
#include <cstdint>
#include <string_view>

namespace marvox::platform {

// 0 means none.
using ModuleHandle = std::uintptr_t;
using ExportedFunction = void (*)();

class Libraries {
public:
  virtual ~Libraries() = default;
  // A module the process has loaded already, by name; nothing is loaded.
  virtual ModuleHandle LoadedModule(std::u16string_view name) = 0;
  // Loads a library by its device path; 0 when it cannot be loaded.
  virtual ModuleHandle Load(std::u16string_view path) = 0;
  // An exported function by its name, or null.
  virtual ExportedFunction FindExport(ModuleHandle module, std::u16string_view name) = 0;
  virtual void Unload(ModuleHandle module) = 0;
};

}  // namespace marvox::platform
