#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "marvox/platform/libraries.h"

// For the programs that host the module (the device service, the tests): the
// module lives on the machine's own file system, not on the device's.
namespace marvox::platform {

// 0 when the library cannot be loaded. Unloaded through Libraries.
ModuleHandle LoadHostLibrary(const std::filesystem::path& path);

// The file name this platform gives the shared library called base.
std::string SharedLibraryFileName(std::string_view base);

// Lets device paths that begin with "\" lead to the device's root folders
// for the module this process hosts: on Windows the current folder becomes
// the system drive's root; the simulated device maps such paths itself.
void EnterDeviceRoot();

// The running program's own file, and its folder.
std::filesystem::path ThisProgramPath();
std::filesystem::path ThisProgramFolder();

}  // namespace marvox::platform
