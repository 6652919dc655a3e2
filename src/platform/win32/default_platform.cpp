#include "win32_platform.h"

namespace marvox::platform {

Platform& DefaultPlatform() {
  static win32::Win32LocalHeap heap;
  static win32::Win32FileSystem files;
  static win32::Win32SystemInfo system;
  static win32::Win32Libraries libraries;
  static win32::Win32NamedLocks locks;
  static win32::Win32Registry registry;
  static win32::Win32WindowManager windows;
  static win32::Win32Processes processes;
  static win32::Win32SharedMemory sharedMemory;
  static Platform platform{heap, files, system, libraries, locks, registry, windows, processes, sharedMemory};
  return platform;
}

}  // namespace marvox::platform
