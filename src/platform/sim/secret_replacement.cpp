#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "marvox/host_platform/secrets.h"

namespace marvox::platform {

bool ReplaceSecretFile(const std::filesystem::path& file, std::string_view contents) {
  static std::atomic<unsigned> serial = 0;
  const auto staged =
      std::filesystem::path(file).concat(".replacing." + std::to_string(getpid()) + "." + std::to_string(serial++));
  if (CreateSecretFile(staged, contents) != SecretFileCreation::Created) return false;
  if (rename(staged.c_str(), file.c_str()) != 0) {
    unlink(staged.c_str());
    return false;
  }
  // The new name lasts a crash once its folder is on the disk too.
  const auto parent = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
  const int folder = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return true;
}

}  // namespace marvox::platform
