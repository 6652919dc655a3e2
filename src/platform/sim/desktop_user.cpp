#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "marvox/host_platform/desktop_user.h"

namespace marvox::platform {

std::string CurrentUserName() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name) return {};
  return found->pw_name;
}

const UserFolderNames& DesktopUserFolderNames() {
  static constexpr UserFolderNames kNames{"HOME", "USER", "XDG_CONFIG_HOME", ".config", "XDG_DATA_HOME", ".local/share"};
  return kNames;
}

}  // namespace marvox::platform
