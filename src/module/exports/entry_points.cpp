// The exported remote calls: each binds its body to the linked platform.
#include "../device/device_info.h"
#include "../runtime/runtime_commands.h"
#include "../runtime/runtime_launch.h"
#include "../tasks/task_commands.h"
#include "marvox/remote_calls.h"

#if defined(_WIN32)
#define MARVOX_EXPORT __declspec(dllexport)
#else
#define MARVOX_EXPORT __attribute__((visibility("default")))
#endif

#define MARVOX_DEFINE_ENTRY(name, subsystem, takesRequest)                                               \
  extern "C" MARVOX_EXPORT std::int32_t name(std::uint32_t requestSize, std::uint8_t* request,           \
                                             std::uint32_t* replySize, std::uint8_t** reply, void*) {    \
    marvox::subsystem::name(marvox::platform::DefaultPlatform(), {requestSize, request}, {replySize, reply}); \
    return 0;                                                                                             \
  }

MARVOX_REMOTE_CALLS(MARVOX_DEFINE_ENTRY)
