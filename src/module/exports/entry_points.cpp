// The exported remote calls: each binds its body to the linked platform.
#include "system/component_registration.h"
#include "system/device_info.h"
#include "registry/registry_calls.h"
#include "profile/profile_read.h"
#include "profile/profile_write.h"
#include "runtime/runtime_commands.h"
#include "runtime/runtime_launch.h"
#include "tasks/task_commands.h"
#include "marvox/remote_calls.h"

#if defined(_WIN32)
#define MARVOX_EXPORT __declspec(dllexport)
#else
#define MARVOX_EXPORT __attribute__((visibility("default")))
#endif

namespace {

// No exception may leave the module: one that reaches here (memory ran out)
// ends the call with no reply block, as when the reply cannot be allocated.
void RunCall(marvox::call::CallBody& body, std::uint32_t requestSize, std::uint8_t* request,
             std::uint32_t* replySize, std::uint8_t** reply) {
  try {
    body(marvox::platform::DefaultPlatform(), {requestSize, request}, {replySize, reply});
  } catch (...) {
    *replySize = 0;
    *reply = nullptr;
  }
}

}  // namespace

#define MARVOX_DEFINE_ENTRY(name, subsystem, takesRequest)                                            \
  extern "C" MARVOX_EXPORT std::int32_t name(std::uint32_t requestSize, std::uint8_t* request,        \
                                             std::uint32_t* replySize, std::uint8_t** reply, void*) { \
    RunCall(marvox::subsystem::name, requestSize, request, replySize, reply);                         \
    return 0;                                                                                          \
  }

MARVOX_REMOTE_CALLS(MARVOX_DEFINE_ENTRY)
