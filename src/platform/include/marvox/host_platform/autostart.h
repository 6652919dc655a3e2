#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// For the device service on a panel that runs desktop Windows: a program
// that starts when the current user logs on, in that user's session.
namespace marvox::platform {

// Where registrations are kept, in words; empty where the platform has none
// (the simulated device).
std::string LogonStartPlace();

// Registers program with its arguments (UTF-8) under name, replacing an
// earlier registration of that name; false when it cannot be written.
bool RegisterLogonStart(std::string_view name, const std::filesystem::path& program,
                        const std::vector<std::string>& arguments);

// The command line registered under name, as stored; nothing when none is.
std::optional<std::string> RegisteredLogonCommand(std::string_view name);

// Removes the registration of that name; false when one is left behind.
bool UnregisterLogonStart(std::string_view name);

}  // namespace marvox::platform
