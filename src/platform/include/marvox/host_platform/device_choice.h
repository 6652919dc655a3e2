#pragma once
#include <filesystem>

// For the device service: which device its calls act on. The simulated
// device is a folder that a program may be pointed at; on Windows the device
// is the machine, and there is nothing to choose.
namespace marvox::platform {

// Whether this build's device is chosen by naming its folder.
bool DeviceIsAFolder();

// Puts this process, and the programs it starts, on the device in folder;
// with an empty folder on the one of the environment, else the user's
// default. It writes the environment: a program calls it before any thread
// starts. Nothing on Windows.
void SettleDevice(const std::filesystem::path& folder);

}  // namespace marvox::platform
