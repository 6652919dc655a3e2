#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "device_layout.h"
#include "marvox/sim/device.h"

namespace marvox::sim {

// One version of a device's settings file, and the layout it gives.
struct DeviceView {
  std::filesystem::path folder;
  DeviceSettings settings;
  DeviceLayout layout;
};

// The device this process is on, created on first use, as its settings file
// says now: each call looks at the file once (its identity, size and times),
// and reads it again only when it has changed, whoever changed it. Nothing
// when there is no device to be had. Safe on any thread.
std::shared_ptr<const DeviceView> CurrentDeviceView();

// Its parts, for what needs only one of them.
std::shared_ptr<const DeviceSettings> CurrentDeviceSettings();
std::shared_ptr<const DeviceLayout> CurrentDeviceLayout();

}  // namespace marvox::sim
