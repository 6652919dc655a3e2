#include "session_end_stop.h"

#include "session_title.h"

namespace marvox::service {

std::unique_ptr<platform::SessionEndWatch> StopAtSessionEnd(asio::io_context& io, std::uint16_t port,
                                                            std::function<void()> stop, ServiceLog& log) {
  return platform::SessionEndWatch::Start(SessionWatchTitle(port), [&io, &log, stop = std::move(stop)] {
    log.Line("the user's session ends");
    asio::post(io, stop);
  });
}

}  // namespace marvox::service
