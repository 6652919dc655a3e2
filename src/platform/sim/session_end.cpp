#include <csignal>

#include "marvox/host_platform/session_end.h"

namespace marvox::platform {

// The simulated device has no session of its own to watch: whoever ends the
// session ends the service with SIGTERM, its ordinary stop.
std::unique_ptr<SessionEndWatch> SessionEndWatch::Start(std::u16string_view, std::function<void()>) { return nullptr; }

bool EndSessionFor(std::u16string_view) { return false; }

std::vector<int> StopSignals() { return {SIGINT, SIGTERM}; }

}  // namespace marvox::platform
