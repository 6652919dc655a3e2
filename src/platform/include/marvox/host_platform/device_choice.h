#pragma once
#include <filesystem>
#include <string>

// For the device service: which device its calls act on. The simulated
// device is a folder that a program may be pointed at; on Windows the device
// is the machine, and there is nothing to choose.
namespace marvox::platform {

// Whether this build's device is chosen by naming its folder.
bool DeviceIsAFolder();

// Puts this process, and the programs it starts, on the device in folder;
// with an empty folder on the one of the environment, else the user's
// default. It writes the environment: a program calls it before any thread
// starts; on Windows there is nothing to put. Then it looks at the folder
// that holds the device's state (the simulated device's folder; on Windows the service's
// state folder, see ServiceStateFolder), which another user must not be
// able to change (see OwnerOnlyFolderProblem), and returns why it is
// refused; empty when it is taken.
std::string SettleDevice(const std::filesystem::path& folder);

}  // namespace marvox::platform
