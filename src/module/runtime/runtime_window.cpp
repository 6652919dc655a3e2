#include "runtime_window.h"

#include "marvox/wire/constants.h"

namespace marvox::runtime {

std::optional<platform::WindowHandle> FindRuntimeWindow(Platform& platform) {
  if (const auto window = platform.windows.FindTopLevel(wire::kRuntimeWindowClass)) return window;
  return platform.windows.FindTopLevel(wire::kOlderRuntimeWindowClass);
}

}  // namespace marvox::runtime
