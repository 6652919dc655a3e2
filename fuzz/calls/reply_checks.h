#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "marvox/remote_calls.h"
#include "scratch_devices.h"

// What a fuzzed call's reply must be, beyond the call contract: a reply of
// the call's own shape (as the desktop client decodes them), and on the
// scratch devices the outcomes that they fix whatever the request holds.
namespace marvox::fuzz {

using Bytes = std::vector<std::uint8_t>;

// The fault in words; nothing when the reply is sound. usualReply is what
// the call gave on this device for the empty request, which calls that take
// no request must give for every request.
std::optional<std::string> CheckReply(const RemoteCallInfo& call, std::span<const std::uint8_t> request,
                                      std::span<const std::uint8_t> reply, const ScratchDevice& device,
                                      const Bytes& usualReply);

// Whether the call may change a device's files or registry.
bool MayChangeTheDevice(const RemoteCallInfo& call);

}  // namespace marvox::fuzz
