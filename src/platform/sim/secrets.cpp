#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "marvox/host_platform/owner_only_files.h"
#include "marvox/host_platform/secrets.h"
#include "marvox/sim/device.h"

namespace marvox::platform {

bool FillSecureRandom(std::span<std::uint8_t> bytes) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const auto got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    filled += static_cast<std::size_t>(got);
  }
  return true;
}

namespace {

bool WriteAll(int descriptor, std::string_view contents) {
  while (!contents.empty()) {
    const auto written = write(descriptor, contents.data(), contents.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    contents.remove_prefix(static_cast<std::size_t>(written));
  }
  return fsync(descriptor) == 0;
}

}  // namespace

SecretFileCreation CreateSecretFile(const std::filesystem::path& file, std::string_view contents) {
  std::error_code error;
  if (std::filesystem::exists(std::filesystem::symlink_status(file, error))) return SecretFileCreation::Existed;
  platform::MakeOwnerOnlyFolders(file.parent_path());
  // Written under a private name first, then linked in place: a reader never
  // sees half a secret, and of two creators the second finds the first's.
  static std::atomic<unsigned> serial = 0;
  const auto staged =
      std::filesystem::path(file).concat(".new." + std::to_string(getpid()) + "." + std::to_string(serial++));
  const int descriptor = open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (descriptor < 0) return SecretFileCreation::Failed;
  const bool written = fchmod(descriptor, 0600) == 0 && WriteAll(descriptor, contents);
  close(descriptor);
  SecretFileCreation outcome = SecretFileCreation::Failed;
  if (written) {
    if (link(staged.c_str(), file.c_str()) == 0) outcome = SecretFileCreation::Created;
    else if (errno == EEXIST) outcome = SecretFileCreation::Existed;
  }
  unlink(staged.c_str());
  return outcome;
}

std::filesystem::path ServiceStateFolder() { return sim::SelectedDeviceFolder(); }

}  // namespace marvox::platform
