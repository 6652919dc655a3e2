#include "call_body.h"

#include <algorithm>

namespace marvox::call {

void ReleaseRequest(Platform& platform, Request request) { platform.heap.Release(request.bytes); }

void SendReply(Platform& platform, ReplySlot reply, std::span<const std::uint8_t> bytes) {
  std::uint8_t* block = platform.heap.Allocate(bytes.size(), true);
  if (block) std::copy(bytes.begin(), bytes.end(), block);
  *reply.bytes = block;
  *reply.size = block ? static_cast<std::uint32_t>(bytes.size()) : 0;
}

}  // namespace marvox::call
