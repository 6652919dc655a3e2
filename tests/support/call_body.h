#pragma once
#include <algorithm>

#include "call/call_body.h"
#include "module_calls.h"

namespace marvox::testing {

// Runs a call's body on a given platform (one with a concern wrapped) the
// way its entry point does: the request in a local-heap block, which the
// calls that take a request release themselves.
inline Bytes CallBody(Platform& platform, call::CallBody& body, const Bytes& request, bool takesRequest = true) {
  std::uint8_t* block = platform.heap.Allocate(std::max<std::size_t>(request.size(), 1), false);
  std::copy(request.begin(), request.end(), block);
  std::uint32_t size = 0;
  std::uint8_t* reply = nullptr;
  body(platform, {static_cast<std::uint32_t>(request.size()), block}, {&size, &reply});
  Bytes bytes(reply, reply + size);
  platform.heap.Release(reply);
  if (!takesRequest) platform.heap.Release(block);
  return bytes;
}

}  // namespace marvox::testing
