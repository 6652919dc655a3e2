#pragma once
#include <cstdint>
#include <optional>

#include "marvox/platform/libraries.h"

// The platform's desktop remote API as a tool of its era declares it, taken
// from rapi.dll by name.
namespace marvox::desktoptool {

#if defined(__i386__)
#define MARVOX_RAPI_CALL __stdcall
#else
#define MARVOX_RAPI_CALL
#endif

// RAPIINIT.
struct RapiInit {
  std::uint32_t cbSize;
  void* heRapiInit;
  std::int32_t hrRapiInit;
};

struct RapiFunctions {
  std::int32_t(MARVOX_RAPI_CALL* CeRapiInit)();
  std::int32_t(MARVOX_RAPI_CALL* CeRapiInitEx)(RapiInit* init);
  std::int32_t(MARVOX_RAPI_CALL* CeRapiUninit)();
  std::int32_t(MARVOX_RAPI_CALL* CeRapiInvoke)(const char16_t* dllPath, const char16_t* functionName,
                                               std::uint32_t inputSize, std::uint8_t* input,
                                               std::uint32_t* outputSize, std::uint8_t** output, void** stream,
                                               std::uint32_t reserved);
  std::int32_t(MARVOX_RAPI_CALL* CeRapiFreeBuffer)(void* buffer);
  std::int32_t(MARVOX_RAPI_CALL* CeRapiGetError)();
  std::uint32_t(MARVOX_RAPI_CALL* CeGetLastError)();
};

// Nothing when the library lacks one of them.
std::optional<RapiFunctions> FindRapiFunctions(platform::ModuleHandle library);

}  // namespace marvox::desktoptool
