#include "runtime_window.h"

namespace marvox::runtime {

std::optional<platform::WindowHandle> FindRuntimeWindow(Platform& platform) {
  if (const auto window = platform.windows.FindTopLevel(u"WCE_MarvoxClass")) return window;
  return platform.windows.FindTopLevel(u"MarvoxClass");
}

}  // namespace marvox::runtime
