#include "forwarding.h"

#include <type_traits>

namespace marvox::testing {
namespace {

// Every concern of base, except the one of replacement's type.
template <class Concern>
Platform Replaced(const Platform& base, Concern& replacement) {
  const auto pick = [&]<class Current>(Current& current) -> Current& {
    if constexpr (std::is_same_v<Current, Concern>) {
      return replacement;
    } else {
      return current;
    }
  };
  return {pick(base.heap),  pick(base.files),   pick(base.system),    pick(base.libraries),
          pick(base.locks), pick(base.registry), pick(base.windows), pick(base.processes), pick(base.sharedMemory)};
}

}  // namespace

Platform With(const Platform& base, platform::FileSystem& files) { return Replaced(base, files); }
Platform With(const Platform& base, platform::Libraries& libraries) { return Replaced(base, libraries); }
Platform With(const Platform& base, platform::SystemInfo& system) { return Replaced(base, system); }
Platform With(const Platform& base, platform::NamedLocks& locks) { return Replaced(base, locks); }
Platform With(const Platform& base, platform::Registry& registry) { return Replaced(base, registry); }
Platform With(const Platform& base, platform::WindowManager& windows) { return Replaced(base, windows); }
Platform With(const Platform& base, platform::Processes& processes) { return Replaced(base, processes); }
Platform With(const Platform& base, platform::SharedMemory& sharedMemory) { return Replaced(base, sharedMemory); }

}  // namespace marvox::testing
