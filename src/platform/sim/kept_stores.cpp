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

// The kept store of the file with that identity, made the one used last;
// nothing when none is. Called with the lock held.
std::shared_ptr<RegistryStore> FindKept(Kept& kept, const std::optional<FileIdentity>& identity) {
  if (!identity) return nullptr;
  const auto found = std::find_if(kept.recent.begin(), kept.recent.end(),
                                  [&](const auto& candidate) { return candidate->identity() == *identity; });
  if (found == kept.recent.end()) return nullptr;
  std::rotate(kept.recent.begin(), found, found + 1);
  return kept.recent.front();
}

}  // namespace

std::shared_ptr<RegistryStore> KeptStoreIfOpen(const char* file) {
  auto& kept = KeptOfThisProcess();
  const auto identity = IdentityOf(file);
  std::lock_guard guard(kept.lock);
  return FindKept(kept, identity);
}

platform::RegistryStatus KeptStore(const std::filesystem::path& file, std::shared_ptr<RegistryStore>& store) {
  auto& kept = KeptOfThisProcess();
  const auto identity = IdentityOf(file.c_str());
  std::shared_ptr<RegistryStore> left;  // closed after the lock is released
  std::lock_guard guard(kept.lock);
  if ((store = FindKept(kept, identity))) return platform::kRegistrySuccess;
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
