#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include <asio.hpp>

#include "frames.h"

namespace marvox::bench {

// A client of the service's frames on a blocking socket, kept as lean as a
// client can be so that the servers' costs show: one write per call, its
// buffers reused.
class FrameClient {
public:
  // Connects to the loopback port and says hello with the token.
  FrameClient(asio::io_context& io, std::uint16_t port, std::string_view token);
  // One call of name without request bytes, answered by a reply frame.
  void Call(std::string_view name);

private:
  const protocol::Frame& Read();

  asio::ip::tcp::socket socket_;
  protocol::Bytes sent_;
  std::string sentName_;
  protocol::Frame received_;
};

}  // namespace marvox::bench
