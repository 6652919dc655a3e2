// The eighteen remote calls on scratch devices, one call per input: its first
// byte chooses the call and the device, the rest is the request. Each call
// goes through the module's exported entry point as the device service
// makes it, and must keep the call contract (the request block released
// exactly once, or left untouched by a call that takes none; one live reply
// block of the stated length) and give a reply that the call can give there.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "bytes.h"
#include "marvox/host/remote_module.h"
#include "reply_checks.h"
#include "scratch_devices.h"

namespace {

using namespace marvox;
using fuzz::Bytes;

[[noreturn]] void Fail(const RemoteCallInfo& call, std::span<const std::uint8_t> request, const std::string& why) {
  std::fprintf(stderr, "calls fuzzer: %s with the request %s: %s\n", std::string(call.name).c_str(),
               tools::FormatHex(request).c_str(), why.c_str());
  std::abort();
}

const host::RemoteModule& Module() {
  static const auto module = host::RemoteModule::Load(platform::DefaultPlatform(), host::DefaultModulePath());
  if (!module) {
    std::fprintf(stderr, "calls fuzzer: cannot load %s\n", host::DefaultModulePath().c_str());
    std::abort();
  }
  return *module;
}

Bytes Invoke(const RemoteCallInfo& call, std::span<const std::uint8_t> request) {
  const auto outcome = Module().Invoke(call, request);
  for (const auto& breach : outcome.breaches) Fail(call, request, breach);
  return outcome.reply;
}

// What each call that takes no request answers on each device.
const Bytes& UsualReply(std::size_t device, std::size_t call) {
  static std::array<std::array<std::unique_ptr<Bytes>, kRemoteCalls.size()>, fuzz::kDeviceCount> usual;
  auto& reply = usual[device][call];
  if (!reply) reply = std::make_unique<Bytes>(Invoke(kRemoteCalls[call], {}));
  return *reply;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t callIndex = data[0] % kRemoteCalls.size();
  const std::size_t deviceIndex = data[0] / kRemoteCalls.size() % fuzz::kDeviceCount;
  const auto& call = kRemoteCalls[callIndex];
  const std::span<const std::uint8_t> request(data + 1, size - 1);
  const auto& device = fuzz::EnterScratchDevice(deviceIndex);
  const auto& usual = call.takesRequest ? Bytes{} : UsualReply(deviceIndex, callIndex);
  if (fuzz::MayChangeTheDevice(call)) fuzz::ExpectChanges();
  const auto reply = Invoke(call, request);
  if (const auto fault = fuzz::CheckReply(call, request, reply, device, usual)) Fail(call, request, *fault);
  return 0;
}
