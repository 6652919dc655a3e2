// A module that breaks the call contract in every way the device service
// must notice, one remote call each.
#include <cstdint>
#include <cstring>

#include "marvox/platform/platform.h"

#define FAULTY extern "C" __attribute__((visibility("default")))

namespace {
auto& Heap() { return marvox::platform::DefaultPlatform().heap; }

void Reply(std::uint32_t* size, std::uint8_t** reply, std::uint32_t length) {
  *reply = Heap().Allocate(length, true);
  *size = length;
}
}  // namespace

FAULTY std::int32_t CeStartRuntime(std::uint32_t, std::uint8_t*, std::uint32_t* size, std::uint8_t** reply, void*) {
  Reply(size, reply, 1);  // keeps its request
  return 0;
}

FAULTY std::int32_t CeSaveRegistry(std::uint32_t, std::uint8_t* request, std::uint32_t* size, std::uint8_t** reply, void*) {
  Heap().Release(request);
  Heap().Release(request);
  Reply(size, reply, 2);
  return 0;
}

FAULTY std::int32_t CeGetRemStatus(std::uint32_t, std::uint8_t* request, std::uint32_t* size, std::uint8_t** reply, void*) {
  Heap().Release(request);  // not its to release
  Reply(size, reply, 2);
  return 0;
}

FAULTY std::int32_t CeStopRuntime(std::uint32_t, std::uint8_t* request, std::uint32_t* size, std::uint8_t** reply, void*) {
  request[0] ^= 0xFF;  // not its to change
  Reply(size, reply, 1);
  return 0;
}

FAULTY std::int32_t CeGetProcessor(std::uint32_t, std::uint8_t*, std::uint32_t* size, std::uint8_t** reply, void*) {
  Reply(size, reply, 3);
  *size = 5;
  return 0;
}

FAULTY std::int32_t CeReloadScreen(std::uint32_t, std::uint8_t*, std::uint32_t* size, std::uint8_t** reply, void*) {
  Reply(size, reply, 1);
  return 1;
}

FAULTY std::int32_t CeRegisterCOM(std::uint32_t, std::uint8_t* request, std::uint32_t* size, std::uint8_t** reply, void*) {
  *reply = request;
  *size = 2;
  return 0;
}

FAULTY std::int32_t CeGetDLLVersion(std::uint32_t, std::uint8_t*, std::uint32_t* size, std::uint8_t** reply, void*) {
  Reply(size, reply, 4);
  (*reply)[0] = 10;
  return 0;
}
