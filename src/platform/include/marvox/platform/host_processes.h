#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// For the programs that host the module and their tests: programs of the
// machine itself, started with this process's environment and folder.
namespace marvox::platform {

using HostProcess = std::uintptr_t;

// Arguments are UTF-8. Nothing when the program cannot be started.
std::optional<HostProcess> StartHostProgram(const std::filesystem::path& program,
                                            const std::vector<std::string>& arguments);

// Waits for the program to end; its exit status, or -1 when it did not exit
// normally.
int WaitForHostProgram(HostProcess process);

// The file name this platform gives the program called base.
std::string ExecutableFileName(std::string_view base);

}  // namespace marvox::platform
