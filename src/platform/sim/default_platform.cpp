#include "sim_platform.h"

namespace marvox::platform {

Platform& DefaultPlatform() {
  static sim::TrackedLocalHeap heap;
  static sim::DeviceFileSystem files;
  static sim::DeviceSystemInfo system;
  static sim::DeviceLibraries libraries;
  static sim::DeviceNamedLocks locks;
  static sim::DeviceRegistry registry;
  static sim::DeviceWindowManager windows;
  static sim::DeviceProcesses processes;
  static sim::DeviceSharedMemory sharedMemory;
  static Platform platform{heap, files, system, libraries, locks, registry, windows, processes, sharedMemory};
  return platform;
}

}  // namespace marvox::platform
