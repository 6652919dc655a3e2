#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "marvox/host/remote_module.h"

namespace marvox::bench {

using Bytes = std::vector<std::uint8_t>;

// Where a benchmark's files lie: a simulated device of its own in a folder on
// the machine's ordinary disk, or on Windows a folder of the machine (under
// Wine, of the prefix's drive C:). Removed with the object.
class BenchDevice {
public:
  BenchDevice();
  ~BenchDevice();
  BenchDevice(const BenchDevice&) = delete;
  BenchDevice& operator=(const BenchDevice&) = delete;

  // The device path of a file of the benchmark's own folder.
  std::u16string DevicePath(std::u16string_view name) const;
  // Its host path.
  std::filesystem::path HostPath(std::u16string_view name) const;

private:
  std::filesystem::path folder_;
};

// The built module, loaded once, called by name as the device service calls
// it; a call that breaks the call contract stops the benchmark.
class ModuleCaller {
public:
  ModuleCaller();
  Bytes Call(std::string_view name, std::span<const std::uint8_t> request) const;

private:
  std::unique_ptr<host::RemoteModule> module_;
};

// A request of TAB-separated UTF-16LE fields.
Bytes Fields(std::initializer_list<std::u16string_view> fields);

}  // namespace marvox::bench
