#include <map>
#include <stdexcept>

#include "device_paths.h"
#include "marvox/sim/registry.h"
#include "marvox/text/utf16.h"
#include "sqlite_statement.h"

namespace marvox::sim {
namespace {

constexpr const char* kKeysInOrder = R"(
WITH RECURSIVE tree(id, path, folded) AS (
  SELECT id, name, folded FROM registry_keys WHERE parent IS NULL
  UNION ALL
  SELECT child.id, tree.path || '\' || child.name, tree.folded || '\' || child.folded
  FROM registry_keys AS child JOIN tree ON child.parent = tree.id)
SELECT id, path FROM tree ORDER BY folded)";

constexpr const char* kValuesInOrder = "SELECT key, name, type, data FROM registry_values ORDER BY key, folded";

std::u16string Utf16Of(const std::string& stored) { return text::FromUtf8(stored).value_or(u"?"); }

}  // namespace

std::filesystem::path RegistryStoreFile(const std::filesystem::path& folder) { return folder / kRegistryStoreFileName; }

std::vector<StoredKey> ReadRegistryStore(const std::filesystem::path& file) {
  int opened = SQLITE_OK;
  const auto connection = Connection::Open(file, Connection::Access::ReadOnly, opened);
  if (!connection) throw std::runtime_error("cannot open the registry store " + file.string());
  Transaction transaction(*connection, false);
  std::vector<StoredKey> keys;
  std::map<std::int64_t, std::size_t> keyIndex;
  Statement keyRows(connection->database(), kKeysInOrder);
  int result = keyRows.Step();
  for (; result == SQLITE_ROW; result = keyRows.Step()) {
    keyIndex[keyRows.Number(0)] = keys.size();
    keys.push_back({Utf16Of(keyRows.Text(1)), {}});
  }
  Statement valueRows(connection->database(), kValuesInOrder);
  if (result == SQLITE_DONE) result = valueRows.Step();
  for (; result == SQLITE_ROW; result = valueRows.Step()) {
    const auto key = keyIndex.find(valueRows.Number(0));
    if (key == keyIndex.end()) continue;
    keys[key->second].values.push_back(
        {Utf16Of(valueRows.Text(1)), static_cast<std::uint32_t>(valueRows.Number(2)), valueRows.Bytes(3)});
  }
  if (result != SQLITE_DONE) throw std::runtime_error("not a registry store: " + file.string());
  return keys;
}

}  // namespace marvox::sim
