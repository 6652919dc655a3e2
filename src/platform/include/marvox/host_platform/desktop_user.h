#pragma once
#include <string>

// For the desktop tools: who runs them.
namespace marvox::platform {

// The login name of the account this process runs as, in UTF-8; empty when
// the system does not say.
std::string CurrentUserName();

}  // namespace marvox::platform
