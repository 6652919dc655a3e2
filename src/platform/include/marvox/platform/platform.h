#pragma once
#include "marvox/platform/files.h"
#include "marvox/platform/heap.h"
#include "marvox/platform/libraries.h"
#include "marvox/platform/named_locks.h"
#include "marvox/platform/registry.h"
#include "marvox/platform/processes.h"
#include "marvox/platform/shared_memory.h"
#include "marvox/platform/system_info.h"
#include "marvox/platform/window_manager.h"

namespace marvox::platform {

// marvox/platform is what the module's calls use: the concerns below, each
// injectable through Platform. What only the host and the tools use (host
// modules and processes, secrets, autostart, sockets, the desktop user, the
// environment, the session's end) is in marvox/host_platform, and no call
// includes it.
//
// Everything the core asks of the device platform, one interface per
// concern. The core takes a Platform&; tests build one in which a single
// concern is wrapped (to count its calls or make one of them fail).
struct Platform {
  LocalHeap& heap;
  FileSystem& files;
  SystemInfo& system;
  Libraries& libraries;
  NamedLocks& locks;
  Registry& registry;
  WindowManager& windows;
  Processes& processes;
  SharedMemory& sharedMemory;
};

// The platform of the linked backend.
Platform& DefaultPlatform();

}  // namespace marvox::platform

namespace marvox {
using platform::Platform;
}
