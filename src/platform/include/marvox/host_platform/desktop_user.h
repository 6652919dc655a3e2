#pragma once
#include <string>

// For the desktop tools: who runs them.
namespace marvox::platform {

// The login name of the account this process runs as, in UTF-8; empty when
// the system does not say.
std::string CurrentUserName();

// How this system names a desktop user's folders: the variables of the
// environment that name them, and where each lies below the home folder
// when its variable is unset.
struct UserFolderNames {
  const char* home;
  const char* userName;
  const char* config;
  const char* configBelowHome;
  const char* data;
  const char* dataBelowHome;
};
const UserFolderNames& DesktopUserFolderNames();

}  // namespace marvox::platform
