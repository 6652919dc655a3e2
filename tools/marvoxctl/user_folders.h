#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// Where a desktop user's settings and records live, from the environment the
// way each desktop names them.
namespace marvox::client {

// A variable of the environment, as UTF-8; nothing when unset or empty.
using Environment = std::function<std::optional<std::string>(const char* name)>;
Environment ProcessEnvironment();

// marvox-remote in the user's configuration folder: $XDG_CONFIG_HOME, else
// ~/.config; on Windows %APPDATA%.
std::filesystem::path ConfigFolder(const Environment& environment);
// marvox-remote in the user's data folder: $XDG_DATA_HOME, else
// ~/.local/share; on Windows %LOCALAPPDATA%.
std::filesystem::path DataFolder(const Environment& environment);
// Who runs this program: the system's login name of the account, else the
// environment's.
std::string UserName(const Environment& environment);

// A path from UTF-8 text, on every system.
std::filesystem::path PathFromUtf8(const std::string& text);

}  // namespace marvox::client
