#include "small_volume.h"

#include <fstream>

#include "marvox/host_platform/host_processes.h"
#include "program_run.h"

namespace marvox::testing {

namespace fs = std::filesystem;

SmallVolume::SmallVolume(const std::string& name)
    : mountPoint_(fs::temp_directory_path() /
                  ("marvox-small-volume-" + std::to_string(platform::ThisProcessId()) + "-" + name)) {
  fs::create_directories(mountPoint_);
  const auto mounted = RunProgram("/usr/bin/mount", {"-t", "tmpfs", "-o", "size=16m", "tmpfs", mountPoint_.string()});
  if (mounted.status == 0) return;
  problem_ = "cannot mount a size-limited tmpfs here (it takes root and a system that allows mounts): " + mounted.output;
  fs::remove(mountPoint_);
  mountPoint_.clear();
}

SmallVolume::~SmallVolume() {
  if (mountPoint_.empty()) return;
  RunProgram("/usr/bin/umount", {"--lazy", mountPoint_.string()});
  std::error_code ignored;
  fs::remove(mountPoint_, ignored);
}

void SmallVolume::Fill() const {
  std::ofstream filler(mountPoint_ / "filler", std::ios::binary);
  const std::string block(4096, 'f');
  while (filler.write(block.data(), static_cast<std::streamsize>(block.size())).flush()) {
  }
}

}  // namespace marvox::testing
