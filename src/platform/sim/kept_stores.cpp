#include <algorithm>

#include "registry_store.h"

namespace marvox::sim {
namespace {

// A process that walks many devices keeps only the stores of the few it used
// last open, and those whose keys it holds.
constexpr std::size_t kKeptStores = 4;

struct Kept {
  std::mutex lock;
  std::vector<std::shared_ptr<RegistryStore>> recent;  // the one used last first
};

Kept& KeptOfThisProcess() {
  static Kept kept;
  return kept;
}

}  // namespace

platform::RegistryStatus KeptStore(const std::filesystem::path& file, std::shared_ptr<RegistryStore>& store) {
  auto& kept = KeptOfThisProcess();
  const auto identity = IdentityOf(file);
  std::shared_ptr<RegistryStore> left;  // closed after the lock is released
  std::lock_guard guard(kept.lock);
  const auto found = std::find_if(kept.recent.begin(), kept.recent.end(),
                                  [&](const auto& candidate) { return identity && candidate->identity() == *identity; });
  if (found != kept.recent.end()) {
    std::rotate(kept.recent.begin(), found, found + 1);
    store = kept.recent.front();
    return platform::kRegistrySuccess;
  }
  platform::RegistryStatus status = platform::kRegistrySuccess;
  store = RegistryStore::Open(file, status);
  if (!store) return status;
  kept.recent.insert(kept.recent.begin(), store);
  if (kept.recent.size() > kKeptStores) {
    left = std::move(kept.recent.back());
    kept.recent.pop_back();
  }
  return status;
}

}  // namespace marvox::sim
