#include <array>
#include <span>
#include <vector>

#include "call/request_shapes.h"
#include "marvox/text/utf16.h"
#include "marvox/wire/constants.h"
#include "registry_calls.h"
#include "registry_strings.h"

namespace marvox::registry {
namespace {

// The five fields of both value calls. The walk keeps zero units in the
// fields; wherever a field is used as a name, path or text it ends at its
// first one.
constexpr std::size_t kRootName = 0, kKeyPath = 1, kSubKey = 2, kValueName = 3, kData = 4, kFieldCount = 5;

constexpr std::uint8_t kStatusDone = '0';
constexpr std::uint8_t kStatusUnknownRoot = '1';
constexpr std::uint8_t kStatusFailed = '2';

// 256 bytes: 128 units, the value's own terminator included.
constexpr std::size_t kValueBufferBytes = 256;

std::vector<std::u16string> TakeValueFields(Platform& platform, call::Request request) {
  return call::TakeFieldList(platform, request, kFieldCount, call::UnitsWalked::AllWholeUnits);
}

// The sub-key is appended after one "\" exactly as given: a key path that
// ends in "\" gets a second one, and an empty key path gives "\" + sub-key.
std::u16string KeyPathOf(const std::vector<std::u16string>& fields) {
  if (fields[kSubKey].empty()) return fields[kKeyPath];
  return fields[kKeyPath] + u"\\" + fields[kSubKey];
}

// The text of the bytes read, before its first zero unit or up to their end;
// an odd last byte is a unit whose high byte is 0.
std::u16string ValueText(std::span<const std::uint8_t> read) {
  return std::u16string(text::UpToFirstZero(text::FromUtf16Le(read, text::OddLastByte::LowByteOfUnit)));
}

}  // namespace

void CeGetRegValue(Platform& platform, call::Request request, call::ReplySlot reply) {
  const auto fields = TakeValueFields(platform, request);
  std::vector<std::uint8_t> bytes{wire::REPLY_ACK, kStatusDone};
  std::array<std::uint8_t, kValueBufferBytes> buffer{};
  const auto root = FindRootKey(text::UpToFirstZero(fields[kRootName]));
  if (!root) {
    bytes[1] = kStatusUnknownRoot;
  } else if (const auto read = ReadRegString(platform, *root, text::UpToFirstZero(KeyPathOf(fields)),
                                             text::UpToFirstZero(fields[kValueName]), buffer)) {
    text::AppendUtf16Le(bytes, ValueText(std::span(buffer).first(*read)));
  } else {
    bytes[1] = kStatusFailed;
  }
  text::AppendUtf16Le(bytes, std::u16string_view(u"\0", 1));
  call::SendReply(platform, reply, bytes);
}

void CeSetRegValue(Platform& platform, call::Request request, call::ReplySlot reply) {
  const auto fields = TakeValueFields(platform, request);
  std::uint8_t bytes[] = {wire::REPLY_ACK, kStatusDone};
  const auto root = FindRootKey(text::UpToFirstZero(fields[kRootName]));
  if (!root) {
    bytes[1] = kStatusUnknownRoot;
  } else {
    std::optional<std::u16string_view> valueName;
    if (!fields[kValueName].empty()) valueName = text::UpToFirstZero(fields[kValueName]);
    if (!WriteRegString(platform, *root, text::UpToFirstZero(KeyPathOf(fields)), valueName,
                        text::UpToFirstZero(fields[kData]))) {
      bytes[1] = kStatusFailed;
    }
  }
  call::SendReply(platform, reply, bytes);
}

}  // namespace marvox::registry
