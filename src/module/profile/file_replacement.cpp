#include "file_replacement.h"

#include <array>
#include <string>

#include "marvox/wire/constants.h"

namespace marvox::profile {
namespace {

using platform::FileError;

constexpr platform::FileOpenMode kCopyFrom{platform::FileAccess::Read, true, platform::FileCreation::OpenExisting};
constexpr platform::FileOpenMode kCopyInto{platform::FileAccess::Write, true, platform::FileCreation::CreateOrEmpty};

// Named after the target, so that it can never be the target itself.
std::u16string BesideTarget(std::u16string_view target) {
  return std::u16string(target) + u'.' + std::u16string(wire::kProfileTemporaryName);
}

FileError CopyInto(platform::FileSystem& files, platform::FileHandle from, platform::FileHandle into) {
  std::array<std::uint8_t, 16384> buffer;
  for (;;) {
    std::size_t read = 0;
    if (const auto error = files.Read(from, buffer, read); error != FileError::None) return error;
    if (read == 0) return files.Flush(into);
    std::size_t written = 0;
    if (const auto error = files.Write(into, std::span(buffer).first(read), written); error != FileError::None)
      return error;
    if (written != read) return FileError::DiskFull;
  }
}

FileError CopyFlushed(platform::FileSystem& files, std::u16string_view from, std::u16string_view into) {
  platform::FileHandle source = 0, copy = 0;
  if (const auto error = files.Open(from, kCopyFrom, source); error != FileError::None) return error;
  auto outcome = files.Open(into, kCopyInto, copy);
  if (outcome == FileError::None) {
    outcome = CopyInto(files, source, copy);
    if (const auto closed = files.Close(copy); outcome == FileError::None) outcome = closed;
  }
  if (const auto closed = files.Close(source); outcome == FileError::None) outcome = closed;
  return outcome;
}

}  // namespace

FileError ReplaceFile(Platform& platform, std::u16string_view replacement, std::u16string_view target) {
  auto& files = platform.files;
  auto outcome = files.Replace(replacement, target);
  if (outcome != FileError::NotSameVolume) return outcome;
  const auto staged = BesideTarget(target);
  outcome = CopyFlushed(files, replacement, staged);
  if (outcome == FileError::None) outcome = files.Replace(staged, target);
  if (outcome != FileError::None) {
    (void)files.Delete(staged);
    return outcome;
  }
  (void)files.Delete(replacement);
  return FileError::None;
}

}  // namespace marvox::profile
