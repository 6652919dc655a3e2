#include "registry_strings.h"

#include <algorithm>
#include <vector>

#include "marvox/text/letter_case.h"
#include "marvox/text/utf16.h"

namespace marvox::registry {

std::optional<platform::RegistryKey> FindRootKey(std::u16string_view name) {
  for (const auto& root : platform::kPredefinedKeys) {
    if (text::EqualsIgnoreCase(name, root.name)) return root.handle;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> ReadRegString(Platform& platform, platform::RegistryKey root, std::u16string_view keyPath,
                                           std::u16string_view valueName, std::span<std::uint8_t> buffer) {
  platform::RegistryKey key = 0;
  if (platform.registry.OpenKey(root, keyPath, platform::kKeyQueryValue, key) != platform::kRegistrySuccess) {
    return std::nullopt;
  }
  std::uint32_t type = 0;  // any type is read as text
  auto size = static_cast<std::uint32_t>(buffer.size());
  const auto status = platform.registry.QueryValue(key, valueName, type, buffer.data(), size);
  platform.registry.CloseKey(key);
  if (status != platform::kRegistrySuccess) return std::nullopt;
  return std::min<std::uint32_t>(size, static_cast<std::uint32_t>(buffer.size()));
}

bool WriteRegString(Platform& platform, platform::RegistryKey root, std::u16string_view keyPath,
                    std::optional<std::u16string_view> valueName, std::u16string_view text) {
  platform::RegistryKey key = 0;
  if (platform.registry.CreateKey(root, keyPath, platform::kKeyAllAccess, key) != platform::kRegistrySuccess) {
    return false;
  }
  std::vector<std::uint8_t> data;
  text::AppendUtf16Le(data, text);
  text::AppendUtf16Le(data, std::u16string_view(u"\0", 1));
  const auto status = platform.registry.SetValue(key, valueName, platform::kRegistryString, data);
  platform.registry.CloseKey(key);
  return status == platform::kRegistrySuccess;
}

}  // namespace marvox::registry
