#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace marvox::platform {

using RegistryKey = std::uintptr_t;

// The predefined root keys, with the names the desktop tool uses for them,
// in the order they are looked up.
struct PredefinedKey {
  std::u16string_view name;
  RegistryKey handle;
};
inline constexpr std::array<PredefinedKey, 4> kPredefinedKeys = {{
    {u"HKEY_CLASSES_ROOT", 0x80000000},
    {u"HKEY_CURRENT_USER", 0x80000001},
    {u"HKEY_LOCAL_MACHINE", 0x80000002},
    {u"HKEY_USERS", 0x80000003},
}};

// 0 for success, else the platform's error number; the simulated device
// uses the same numbers as the real platform.
using RegistryStatus = std::int32_t;
inline constexpr RegistryStatus kRegistrySuccess = 0;
inline constexpr RegistryStatus kRegistryNotFound = 2;
inline constexpr RegistryStatus kRegistryAccessDenied = 5;
inline constexpr RegistryStatus kRegistryInvalidHandle = 6;
inline constexpr RegistryStatus kRegistryInvalidParameter = 87;
inline constexpr RegistryStatus kRegistryBusy = 170;
inline constexpr RegistryStatus kRegistryMoreData = 234;
inline constexpr RegistryStatus kRegistryIoFailed = 1016;
inline constexpr RegistryStatus kRegistryKeyDeleted = 1018;

// Access masks and value types, as the platform numbers them.
inline constexpr std::uint32_t kKeyQueryValue = 0x1;
inline constexpr std::uint32_t kKeySetValue = 0x2;
inline constexpr std::uint32_t kKeyAllAccess = 0xF003F;
inline constexpr std::uint32_t kRegistryString = 1;
inline constexpr std::uint32_t kRegistryBinary = 3;
inline constexpr std::uint32_t kRegistryNumber32 = 4;

// The device registry. Paths are key names separated by "\" below a key;
// names compare without regard to letter case. Texts end where their view
// ends: a zero unit inside one is the caller's to cut.
class Registry {
public:
  virtual ~Registry() = default;
  virtual RegistryStatus OpenKey(RegistryKey parent, std::u16string_view path, std::uint32_t access,
                                 RegistryKey& opened) = 0;
  // Opens the key when it exists, else creates it and the keys above it.
  virtual RegistryStatus CreateKey(RegistryKey parent, std::u16string_view path, std::uint32_t access,
                                   RegistryKey& opened) = 0;
  // size: in, the bytes of data; out, the bytes of the value (also when they
  // do not fit, which gives kRegistryMoreData). A null data asks only for
  // the type and size. An empty name is the key's unnamed value.
  virtual RegistryStatus QueryValue(RegistryKey key, std::u16string_view name, std::uint32_t& type,
                                    std::uint8_t* data, std::uint32_t& size) = 0;
  // No name, like an empty one, is the key's unnamed value.
  virtual RegistryStatus SetValue(RegistryKey key, std::optional<std::u16string_view> name, std::uint32_t type,
                                  std::span<const std::uint8_t> data) = 0;
  virtual RegistryStatus CloseKey(RegistryKey key) = 0;
  // Deletes the key at path below key with all it holds; an empty path
  // deletes what key holds and leaves key. For tools and tests that clean up.
  virtual RegistryStatus DeleteTree(RegistryKey key, std::u16string_view path) = 0;
};

}  // namespace marvox::platform
