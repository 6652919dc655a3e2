#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>

// The devices that fuzzed calls run on, in a temporary folder of their own
// that is removed when the process ends. Device 0 has a runtime window,
// hosted by this process, that answers every task request with
// kTaskAnswer; device 1 has none. Each holds the same few files and one
// registry value for the calls to find.
//
// Device paths resolve only inside their device's file system, and in
// these two there is nothing a call can start: no file of either carries an
// execute permission, and none that a call writes can get one (profile files
// and registry copies are made with mode 0644). So every launch fails,
// whatever a fuzzed CeStartRuntime or CeStartTask names. What a fuzzed
// CeRegisterCOM can load is the device's core library and the device's one
// server, which registers nothing.
namespace marvox::fuzz {

inline constexpr std::size_t kDeviceCount = 2;
inline constexpr std::uint8_t kTaskAnswer = 7;

struct ScratchDevice {
  std::filesystem::path folder;
  bool runtimeRuns;
};

// Puts this process on the device, with its files and its registry as they
// were made if the call before may have changed them.
const ScratchDevice& EnterScratchDevice(std::size_t which);

// The call about to run may change the device's files or registry.
void ExpectChanges();

}  // namespace marvox::fuzz
