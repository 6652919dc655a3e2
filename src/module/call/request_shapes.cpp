#include "request_shapes.h"

#include <algorithm>

#include "marvox/text/utf16.h"

namespace marvox::call {
namespace {

constexpr char16_t kTab = 9;

// A request block the service failed to hand over holds no bytes.
std::size_t UsableSize(Request request) { return request.bytes ? request.size : 0; }

}  // namespace

std::u16string WholeUnits(Request request) {
  return text::FromUtf16Le({request.bytes, UsableSize(request)}, text::OddLastByte::Dropped);
}

std::u16string TakeSinglePath(Platform& platform, Request request, std::size_t bufferBytes) {
  std::vector<std::uint8_t> buffer(bufferBytes, 0);
  std::copy_n(request.bytes, std::min<std::size_t>(UsableSize(request), bufferBytes), buffer.begin());
  ReleaseRequest(platform, request);
  return std::u16string(text::UpToFirstZero(text::FromUtf16Le(buffer, text::OddLastByte::Dropped)));
}

std::vector<std::u16string> SplitFieldList(std::u16string_view units, std::size_t fieldCount) {
  std::vector<std::u16string> fields(fieldCount);
  for (std::size_t index = 0, start = 0; index < fieldCount && start <= units.size(); ++index) {
    const std::size_t end = std::min(units.find(kTab, start), units.size());
    fields[index].assign(units.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

std::vector<std::u16string> TakeFieldList(Platform& platform, Request request, std::size_t fieldCount,
                                          UnitsWalked walked) {
  std::u16string units = WholeUnits(request);
  ReleaseRequest(platform, request);
  if (walked == UnitsWalked::BeforeFirstZero) units.resize(text::UpToFirstZero(units).size());
  return SplitFieldList(units, fieldCount);
}

}  // namespace marvox::call
