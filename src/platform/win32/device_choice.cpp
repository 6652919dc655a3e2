#include "marvox/host_platform/device_choice.h"

#include "marvox/host_platform/owner_only_files.h"
#include "marvox/host_platform/secrets.h"

namespace marvox::platform {

bool DeviceIsAFolder() { return false; }

std::string SettleDevice(const std::filesystem::path&) {
  return OwnerOnlyFolderProblem(ServiceStateFolder(), "service's state folder");
}

}  // namespace marvox::platform
