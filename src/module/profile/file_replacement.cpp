#include "file_replacement.h"

#include <array>
#include <utility>

#include "profile_format.h"

#include "marvox/wire/constants.h"

namespace marvox::profile {
namespace {

using platform::FileError;

// Named after the target, so that it can never be the target itself.
std::u16string BesideTarget(std::u16string_view target) {
  return std::u16string(target) + u'.' + std::u16string(wire::kProfileTemporaryName);
}

void RaiseOn(FileError error, std::u16string_view fileName) {
  if (error != FileError::None) throw CFileException(CFileException::CauseOf(error), std::u16string(fileName));
}

void CopyFlushed(platform::FileSystem& files, const std::u16string& from, const std::u16string& into) {
  CFile source(files), copy(files);
  OpenOrRaise(source, from.c_str(), kOpenForReading);
  OpenOrRaise(copy, into.c_str(), kOpenForWriting);
  std::array<std::uint8_t, 16384> buffer;
  while (const auto read = source.Read(buffer.data(), static_cast<std::uint32_t>(buffer.size()))) {
    copy.Write(buffer.data(), read);
  }
  copy.Flush();
  copy.Close();
  source.Close();
}

}  // namespace

void OpenOrRaise(CFile& file, const char16_t* fileName, std::uint32_t openFlags) {
  CFileException refused;
  if (!file.Open(fileName, openFlags, &refused)) throw refused;
}

TemporaryFile::TemporaryFile(Platform& platform, std::u16string path) : platform_(platform), path_(std::move(path)) {}

TemporaryFile::~TemporaryFile() {
  if (owned_) (void)platform_.files.Delete(path_);
}

bool TemporaryFile::PutInPlaceOf(std::u16string_view target) {
  const auto outcome = platform_.files.Replace(path_, target);
  if (outcome == FileError::NotSameVolume) return false;
  RaiseOn(outcome, path_);
  owned_ = false;
  return true;
}

void TemporaryFile::Replace(std::u16string_view target) {
  if (PutInPlaceOf(target)) return;
  TemporaryFile staged(platform_, BesideTarget(target));
  // Also a file of that name that a stopped rewrite left.
  staged.Own();
  CopyFlushed(platform_.files, path_, staged.path_);
  if (!staged.PutInPlaceOf(target)) RaiseOn(FileError::NotSameVolume, staged.path_);
}

}  // namespace marvox::profile
