#include "profile_format.h"

#include "call/request_shapes.h"
#include "call/whitespace.h"
#include "marvox/text/little_endian.h"
#include "marvox/text/utf16.h"

namespace marvox::profile {

ProfileRequest TakeProfileRequest(Platform& platform, call::Request request) {
  auto fields = call::TakeFieldList(platform, request, 4, call::UnitsWalked::BeforeFirstZero);
  const auto cut = [&](std::size_t index, std::size_t capacity) {
    auto& field = fields[index];
    if (field.size() > capacity) field.resize(capacity);
    return std::move(field);
  };
  return {cut(0, kFieldCapacity), cut(1, kFieldCapacity), cut(2, kFieldCapacity), cut(3, kPathCapacity)};
}

std::u16string HeaderOf(std::u16string_view section) { return u"[" + std::u16string(section) + u"]"; }

std::u16string Trimmed(std::u16string_view text) { return std::u16string(TrimmedView(text::UpToFirstZero(text))); }

std::u16string_view TrimmedView(std::u16string_view text) {
  std::size_t first = 0, end = text.size();
  while (first < end && call::IsWhiteSpace(text[first])) ++first;
  while (end > first && call::IsWhiteSpace(text[end - 1])) --end;
  return text.substr(first, end - first);
}

void AppendInt32(std::vector<std::uint8_t>& reply, std::int32_t value) {
  text::AppendLe32(reply, static_cast<std::uint32_t>(value));
}

}  // namespace marvox::profile
