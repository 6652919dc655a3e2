#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The request bytes of every remote call, built from what a user types
// (UTF-8). Whatever the device would silently cut, split or misread is
// refused here instead, with a UsageError that says why.
namespace marvox::client {

using Bytes = std::vector<std::uint8_t>;

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The longest device path a call takes: its path buffer holds 261 units, one
// of them the terminator.
inline constexpr std::size_t kMaxPathUnits = 260;
// What the task channel carries of a name.
inline constexpr std::size_t kMaxTaskNameUnits = 255;
// What the task check answers for at once.
inline constexpr std::size_t kMaxTasksChecked = 256;
// Longer profile section names are never looked for on the device.
inline constexpr std::size_t kMaxSectionUnits = 250;
// The room the profile calls have for a key, a value or a default.
inline constexpr std::size_t kMaxProfileFieldUnits = 256;

Bytes PostMessageRequest(std::string_view message, std::string_view wParam, std::string_view lParam);
// A path that does not end in ".exe" is a directory; it gets its closing "\".
Bytes StartRuntimeRequest(std::string_view directoryOrExecutable);
Bytes StartTaskRequest(std::string_view directory, std::string_view task);
Bytes EndTaskRequest(std::string_view task);
Bytes CheckTasksRequest(const std::vector<std::string>& tasks);
// The request of both profile reads; the number read checks its default.
Bytes ProfileReadRequest(std::string_view file, std::string_view section, std::string_view key,
                         std::string_view fallback);
Bytes ProfileReadNumberRequest(std::string_view file, std::string_view section, std::string_view key,
                               std::string_view fallback);
Bytes ProfileWriteRequest(std::string_view file, std::string_view section, std::string_view key,
                          std::string_view value);
// Both registry calls: root key (short forms such as HKLM are spelled out),
// key path, sub-key, value name (empty: the key's unnamed value), data.
Bytes RegistryRequest(std::string_view root, std::string_view key, std::string_view subKey,
                      std::string_view valueName, std::string_view data);
Bytes SaveRegistryRequest(std::string_view file);
Bytes RegisterComRequest(std::string_view file);
// Any call's request bytes, in hex words (pairs of digits, blanks between
// pairs optional); the first piece that is not a byte is named.
Bytes RawRequest(const std::vector<std::string>& hexWords);

// HKLM, HKCU, HKCR and HKU as the names the device knows; anything else as typed.
std::string SpellOutRootKey(std::string_view root);

// A number as the device reads it: decimal digits with an optional sign.
// Hex (0x...) and numbers up to 2^32 - 1 are taken too, and sent as the
// signed decimal of the same 32 bits.
std::string DecimalOf32Bits(std::string_view number, std::string_view what);

}  // namespace marvox::client
