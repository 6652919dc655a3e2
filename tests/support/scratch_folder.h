#pragma once
#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>

#include "marvox/host_platform/host_processes.h"

namespace marvox::testing {

// A fresh folder under the temporary folder, removed with everything in it.
class ScratchFolder {
public:
  explicit ScratchFolder(const std::string& name) {
    static std::atomic<int> counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("marvox-" + name + "-" + std::to_string(platform::ThisProcessId()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

}  // namespace marvox::testing
