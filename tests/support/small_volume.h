#pragma once
#include <filesystem>
#include <string>

namespace marvox::testing {

// A small file system of its own (a tmpfs of 16 MiB), mounted for a test,
// which needs root and a system that allows mounts; unmounted at the end.
class SmallVolume {
public:
  explicit SmallVolume(const std::string& name);
  ~SmallVolume();
  SmallVolume(const SmallVolume&) = delete;
  SmallVolume& operator=(const SmallVolume&) = delete;

  // Empty when it could not be mounted (see Problem).
  const std::filesystem::path& Path() const { return mountPoint_; }
  const std::string& Problem() const { return problem_; }
  // Writes a file until the volume takes no more.
  void Fill() const;

private:
  std::filesystem::path mountPoint_;
  std::string problem_;
};

}  // namespace marvox::testing
