#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include <asio.hpp>

#include "marvox/host_platform/session_end.h"
#include "service_log.h"

namespace marvox::service {

// When the user's session ends, stop runs on the network thread, as it does
// on SIGINT; the session may end once the watch is told Stopped. Nothing
// where the platform tells no session end.
std::unique_ptr<platform::SessionEndWatch> StopAtSessionEnd(asio::io_context& io, std::uint16_t port,
                                                            std::function<void()> stop, ServiceLog& log);

}  // namespace marvox::service
