#pragma once
#include <cstdint>
#include <span>

#include "marvox/platform/platform.h"

// What every remote call shares: the request it is handed, the slot its
// reply goes into, and how both are released and allocated.
namespace marvox::call {

struct Request {
  std::uint32_t size;
  std::uint8_t* bytes;  // a local-heap block, owned by calls that take a request
};

struct ReplySlot {
  std::uint32_t* size;
  std::uint8_t** bytes;
};

// The body of a remote call on a given platform. A call that takes a request
// releases its block exactly once, after taking what it needs and before it
// acts on the device; a call that takes none neither reads nor releases it.
// Every call stores exactly one reply (SendReply), whose bytes tell its
// outcome, refusal or failure.
using CallBody = void(Platform& platform, Request request, ReplySlot reply);

void ReleaseRequest(Platform& platform, Request request);

// Stores one zero-filled local-heap block of exactly bytes.size() holding
// bytes. When memory runs out the slot gets no block and a length of 0.
void SendReply(Platform& platform, ReplySlot reply, std::span<const std::uint8_t> bytes);

}  // namespace marvox::call
