#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "call/call_body.h"

// Reading and writing one registry value, each holding its key only for its
// own duration.
namespace marvox::registry {

// The root-key handle that a name of the root-key table stands for, compared
// as a whole and without regard to letter case; nothing for any other name.
std::optional<platform::RegistryKey> FindRootKey(std::u16string_view name);

// Reads the value called valueName (empty: the unnamed value) of the key at
// keyPath into buffer, whatever its type; the number of bytes read, or
// nothing when the key or the value is absent or the value does not fit.
std::optional<std::uint32_t> ReadRegString(Platform& platform, platform::RegistryKey root, std::u16string_view keyPath,
                                           std::u16string_view valueName, std::span<std::uint8_t> buffer);

// Stores text with its terminator as a string value, creating the key when
// it is absent; no name is the unnamed value. A key created here stays when
// storing the value fails.
bool WriteRegString(Platform& platform, platform::RegistryKey root, std::u16string_view keyPath,
                    std::optional<std::u16string_view> valueName, std::u16string_view text);

}  // namespace marvox::registry
