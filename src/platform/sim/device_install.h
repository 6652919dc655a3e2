#pragma once
#include <filesystem>
#include <string_view>

#include "device_entries.h"

namespace marvox::sim {

// CopyIntoDevice (see marvox/sim/device.h) on the device of that layout.
void CopyIntoDevice(const DeviceLayout& layout, const std::filesystem::path& source, std::u16string_view devicePath,
                    MissingFolders missing);

}  // namespace marvox::sim
