#include <windows.h>

#include "marvox/host_platform/desktop_user.h"
#include "marvox/text/utf16.h"

namespace marvox::platform {

std::string CurrentUserName() {
  wchar_t name[257];  // the longest user name and its terminator
  DWORD size = 257;
  if (!GetUserNameW(name, &size) || size == 0) return {};
  const std::wstring_view wide(name, size - 1);
  return text::ToUtf8(std::u16string(wide.begin(), wide.end())).value_or("");
}

const UserFolderNames& DesktopUserFolderNames() {
  static constexpr UserFolderNames kNames{"USERPROFILE", "USERNAME",     "APPDATA",
                                          "AppData/Roaming", "LOCALAPPDATA", "AppData/Local"};
  return kNames;
}

}  // namespace marvox::platform
