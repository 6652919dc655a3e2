#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// For the tools and the desktop bridge: the process's environment and the
// user's own settings folder, on the machine itself (never the device).
namespace marvox::platform {

// The value of an environment variable as UTF-8; nothing when it is unset.
std::optional<std::string> EnvironmentVariable(std::string_view name);

// Sets a variable for this process and the programs it starts from now on;
// nothing removes it.
void SetEnvironmentValue(std::string_view name, const std::optional<std::string>& value);

// Where the user's settings of marvox-remote live: on Windows
// %APPDATA%\marvox-remote (the roaming profile), elsewhere
// $XDG_CONFIG_HOME/marvox-remote or ~/.config/marvox-remote.
std::filesystem::path UserSettingsFolder();

}  // namespace marvox::platform
