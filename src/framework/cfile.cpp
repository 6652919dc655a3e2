#include "marvox/framework/cfile.h"

namespace {

using marvox::platform::FileError;

marvox::platform::FileOpenMode ModeOf(std::uint32_t flags) {
  marvox::platform::FileOpenMode mode;
  if (flags & CFile::modeReadWrite) {
    mode.access = marvox::platform::FileAccess::ReadWrite;
  } else if (flags & CFile::modeWrite) {
    mode.access = marvox::platform::FileAccess::Write;
  }
  mode.denyWrite = (flags & 0x70) == CFile::shareDenyWrite;
  if (flags & CFile::modeCreate) {
    mode.creation = flags & CFile::modeNoTruncate ? marvox::platform::FileCreation::CreateOrKeep
                                                  : marvox::platform::FileCreation::CreateOrEmpty;
  }
  return mode;
}

}  // namespace

CFile::CFile(marvox::platform::FileSystem& files) : files_(files) {}

CFile::~CFile() {
  if (handle_) (void)files_.Close(*handle_);
}

bool CFile::Open(const char16_t* fileName, std::uint32_t openFlags, CFileException* error) {
  const auto refuse = [&](CFileException::Cause cause) {
    if (error) *error = CFileException(cause, fileName ? fileName : u"");
    return false;
  };
  if (handle_) return refuse(CFileException::genericException);
  if (!fileName) return refuse(CFileException::badPath);
  // Write and read-write together name no access the framework knows.
  if ((openFlags & (modeWrite | modeReadWrite)) == (modeWrite | modeReadWrite)) {
    return refuse(CFileException::genericException);
  }
  marvox::platform::FileHandle opened = 0;
  if (const auto failure = files_.Open(fileName, ModeOf(openFlags), opened); failure != FileError::None) {
    return refuse(CFileException::CauseOf(failure));
  }
  handle_ = opened;
  fileName_ = fileName;
  handlePosition_ = 0;
  return true;
}

marvox::platform::FileHandle CFile::OpenHandle() const {
  if (!handle_) Raise(CFileException::invalidFile);
  return *handle_;
}

void CFile::Raise(CFileException::Cause cause) const { throw CFileException(cause, fileName_); }

std::uint32_t CFile::Read(void* buffer, std::uint32_t count) {
  const auto handle = OpenHandle();
  std::size_t read = 0;
  const auto failure = files_.Read(handle, {static_cast<std::uint8_t*>(buffer), count}, read);
  if (failure != FileError::None) {
    handlePosition_.reset();
    Raise(CFileException::CauseOf(failure));
  }
  if (handlePosition_) *handlePosition_ += read;
  return static_cast<std::uint32_t>(read);
}

void CFile::Write(const void* buffer, std::uint32_t count) {
  const auto handle = OpenHandle();
  std::size_t written = 0;
  const auto failure = files_.Write(handle, {static_cast<const std::uint8_t*>(buffer), count}, written);
  if (failure != FileError::None || written != count) {
    handlePosition_.reset();
    Raise(failure != FileError::None ? CFileException::CauseOf(failure) : CFileException::diskFull);
  }
  if (handlePosition_) *handlePosition_ += written;
}

std::uint64_t CFile::Seek(std::int64_t offset, std::uint32_t from) {
  const auto handle = OpenHandle();
  if (from > end) Raise(CFileException::badSeek);
  std::uint64_t position = 0;
  const auto failure = files_.Seek(handle, offset, static_cast<marvox::platform::SeekOrigin>(from), position);
  if (failure != FileError::None) {
    handlePosition_.reset();
    Raise(CFileException::CauseOf(failure));
  }
  handlePosition_ = position;
  return position;
}

void CFile::Flush() {
  const auto handle = OpenHandle();
  if (const auto failure = files_.Flush(handle); failure != FileError::None) Raise(CFileException::CauseOf(failure));
}

void CFile::Close() {
  if (!handle_) return;
  const auto failure = files_.Close(*handle_);
  handle_.reset();
  handlePosition_.reset();
  const std::u16string name = std::move(fileName_);
  fileName_.clear();
  if (failure != FileError::None) throw CFileException(CFileException::CauseOf(failure), name);
}
