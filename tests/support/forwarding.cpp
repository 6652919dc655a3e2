#include "forwarding.h"

namespace marvox::testing {

Platform With(const Platform& base, platform::FileSystem& files) {
  return {base.heap, files, base.system, base.libraries, base.locks, base.registry};
}

Platform With(const Platform& base, platform::Libraries& libraries) {
  return {base.heap, base.files, base.system, libraries, base.locks, base.registry};
}

Platform With(const Platform& base, platform::SystemInfo& system) {
  return {base.heap, base.files, system, base.libraries, base.locks, base.registry};
}

Platform With(const Platform& base, platform::Registry& registry) {
  return {base.heap, base.files, base.system, base.libraries, base.locks, registry};
}

Platform With(const Platform& base, platform::NamedLocks& locks) {
  return {base.heap, base.files, base.system, base.libraries, locks, base.registry};
}

}  // namespace marvox::testing
