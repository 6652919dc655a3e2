#include "zel_stdio_file.h"

#include <algorithm>
#include <limits>

#include "../frame/file_exists.h"
#include "marvox/text/utf16.h"

namespace marvox::profile {
namespace {

constexpr std::uint8_t kByteOrderMark[] = {0xFF, 0xFE};
constexpr std::size_t kPieceBytesAtStart = 128;

}  // namespace

CZelStdioFile::CZelStdioFile(Platform& platform)
    : CStdioFile(platform.files), platform_(platform), cache_(kCacheBytes), pieceBytes_(kPieceBytesAtStart) {}

CZelStdioFile::~CZelStdioFile() {
  if (!IsOpen()) return;
  try {
    WritePending();
  } catch (const CFileException&) {
    // A destructor reports nothing; who needs to know calls Close.
  }
}

bool CZelStdioFile::Open(const char16_t* fileName, std::uint32_t openFlags, CFileException* error) {
  if (IsOpen()) return CFile::Open(fileName, openFlags, error);  // which refuses an open object
  logicalPosition_ = 0;
  cacheStart_ = 0;
  cacheCount_ = 0;
  pieceText_.clear();
  deferredSeek_.reset();
  pendingWrite_.clear();

  const bool writes = (openFlags & (modeWrite | modeReadWrite)) != 0;
  const bool keepsExisting = (openFlags & modeNoTruncate) && frame::FileExists(platform_, fileName);
  if ((openFlags & modeCreate) && writes && !keepsExisting) {
    wide_ = true;
    if (!CFile::Open(fileName, openFlags, error)) return false;
    pendingWrite_.assign(std::begin(kByteOrderMark), std::end(kByteOrderMark));
    return true;
  }

  bool mark = false;
  {
    CFile probe(Files());
    if (!probe.Open(fileName, openFlags & ~(modeWrite | modeReadWrite), error)) return false;
    std::uint8_t first[2] = {0, 0};
    const std::uint32_t read = probe.Read(first, 2);
    mark = read == 2 && first[0] == kByteOrderMark[0] && first[1] == kByteOrderMark[1];
    // Two non-zero bytes cannot begin UTF-16LE text below U+0100: 8-bit.
    wide_ = mark || first[0] == 0 || first[1] == 0;
    probe.Close();
  }
  if (!CFile::Open(fileName, openFlags, error)) return false;
  Seek(mark ? 2 : 0, begin);
  return true;
}

bool CZelStdioFile::InCache(std::int64_t offset) const {
  return cacheCount_ > 0 && offset >= 0 && static_cast<std::uint64_t>(offset) >= cacheStart_ &&
         static_cast<std::uint64_t>(offset) <= cacheStart_ + cacheCount_;
}

std::uint32_t CZelStdioFile::CachedChars() const {
  if (!InCache(static_cast<std::int64_t>(logicalPosition_))) return 0;
  return static_cast<std::uint32_t>(cacheStart_ + cacheCount_ - logicalPosition_) / CharSize();
}

void CZelStdioFile::MoveHandleTo(std::uint64_t position) {
  deferredSeek_.reset();
  if (KnownHandlePosition() != position) CFile::Seek(static_cast<std::int64_t>(position), begin);
}

// The cache then holds the file from the logical position on. Bytes it
// holds already from there are kept and the rest is read after them, so a
// refill while reading on needs no seek.
void CZelStdioFile::Refill() {
  std::uint32_t kept = 0;
  if (InCache(static_cast<std::int64_t>(logicalPosition_))) {
    const auto from = static_cast<std::size_t>(logicalPosition_ - cacheStart_);
    kept = cacheCount_ - static_cast<std::uint32_t>(from);
    std::copy(cache_.begin() + from, cache_.begin() + cacheCount_, cache_.begin());
  }
  cacheStart_ = logicalPosition_;
  cacheCount_ = kept;
  MoveHandleTo(logicalPosition_ + kept);
  cacheCount_ += CFile::Read(cache_.data() + kept, static_cast<std::uint32_t>(cache_.size()) - kept);
}

std::uint32_t CZelStdioFile::Read(void* buffer, std::uint32_t count) {
  WritePending();
  auto* into = static_cast<std::uint8_t*>(buffer);
  if (count > cache_.size()) {
    MoveHandleTo(logicalPosition_);
    const std::uint32_t read = CFile::Read(into, count);
    if (read == 0) return 0;
    cacheStart_ = 0;
    cacheCount_ = 0;
    logicalPosition_ += read;
    return read;
  }
  if (cacheCount_ == 0 || logicalPosition_ + count > cacheStart_ + cacheCount_ || logicalPosition_ < cacheStart_) {
    Refill();
    if (cacheCount_ == 0) return 0;
  }
  const auto offset = static_cast<std::size_t>(logicalPosition_ - cacheStart_);
  const auto delivered = std::min<std::uint32_t>(count, cacheCount_ - static_cast<std::uint32_t>(offset));
  std::copy_n(cache_.begin() + offset, delivered, into);
  logicalPosition_ += delivered;
  return delivered;
}

// A position inside the cached bytes or where the handle stands is valid as
// it is: it lies between 0 and a position the system has reached. Every
// other seek is the system's, which refuses what it would refuse anyway.
std::uint64_t CZelStdioFile::Seek(std::int64_t offset, std::uint32_t from) {
  WritePending();
  if (from == current && deferredSeek_) {
    std::int64_t target = 0;
    if (__builtin_add_overflow(static_cast<std::int64_t>(*deferredSeek_), offset, &target)) {
      throw CFileException(CFileException::badSeek, GetFileName());
    }
    offset = target;
    from = begin;
  }
  if (from == begin && offset >= 0 && KnownHandlePosition() == static_cast<std::uint64_t>(offset)) {
    deferredSeek_.reset();
  } else if (from == begin && InCache(offset)) {
    deferredSeek_ = static_cast<std::uint64_t>(offset);
  } else {
    deferredSeek_.reset();
    logicalPosition_ = CFile::Seek(offset, from);
    return logicalPosition_;
  }
  logicalPosition_ = static_cast<std::uint64_t>(offset);
  return logicalPosition_;
}

void CZelStdioFile::WritePending() {
  if (pendingWrite_.empty()) return;
  // Bytes that failed to reach the file are not tried again.
  struct Discard {
    std::vector<std::uint8_t>& bytes;
    ~Discard() { bytes.clear(); }
  } discard{pendingWrite_};
  CFile::Write(pendingWrite_.data(), static_cast<std::uint32_t>(pendingWrite_.size()));
}

void CZelStdioFile::Flush() {
  WritePending();
  CFile::Flush();
}

void CZelStdioFile::Close() {
  try {
    WritePending();
  } catch (const CFileException&) {
    try {
      CFile::Close();
    } catch (const CFileException&) {
      // The write's error is the one to report.
    }
    throw;
  }
  CFile::Close();
}

void CZelStdioFile::WriteString(const char16_t* text) {
  if (!text) return;
  if (!wide_) throw CFileException(CFileException::genericException, GetFileName());
  if (deferredSeek_) MoveHandleTo(*deferredSeek_);
  for (; *text != 0; ++text) {
    if (*text == u'\r' || *text == u'\n') {
      text::AppendUtf16Le(pendingWrite_, u"\r\n");
    } else {
      text::AppendUtf16Le(pendingWrite_, std::u16string_view(text, 1));
    }
  }
  if (pendingWrite_.size() >= kWriteBufferBytes) WritePending();
}

// The size of a piece is free below maxChars: a piece takes what the cache
// holds, so that the reader refills the cache only when it has run dry.
bool CZelStdioFile::ReadPiece(std::uint32_t maxChars, bool& lineEnded) {
  lineEnded = false;
  pieceText_.clear();
  const std::uint32_t size = CharSize();
  const std::uint32_t cached = CachedChars();
  const std::uint32_t chars =
      std::min(maxChars, cached > 0 ? cached : static_cast<std::uint32_t>(cache_.size()) / size);
  if (chars == 0) return false;
  const std::uint64_t start = logicalPosition_;
  const std::uint32_t wanted = chars * size;
  if (pieceBytes_.size() < wanted) pieceBytes_.resize(wanted);
  const std::uint32_t read = Read(pieceBytes_.data(), wanted);
  if (read == 0) return false;
  const std::uint32_t whole = read / size;
  if (wide_) {
    pieceText_.resize(whole);
    for (std::uint32_t i = 0; i < whole; ++i) {
      pieceText_[i] = static_cast<char16_t>(pieceBytes_[2 * i] | (pieceBytes_[2 * i + 1] << 8));
    }
  } else {
    pieceText_ = platform_.system.DecodeCodePageText({pieceBytes_.data(), whole});
  }
  if (const auto feed = pieceText_.find(u'\n'); feed != std::u16string::npos) {
    pieceText_.resize(feed);
    Seek(static_cast<std::int64_t>(start + (feed + 1) * size), begin);
    lineEnded = true;
  }
  std::erase_if(pieceText_, [](char16_t unit) { return unit == u'\r' || unit == 0; });
  return true;
}

char16_t* CZelStdioFile::ReadString(char16_t* buffer, std::uint32_t count) {
  if (count == 0 || !buffer) return nullptr;
  buffer[0] = 0;
  std::uint32_t length = 0;
  std::uint32_t remaining = count;
  for (;;) {
    bool lineEnded = false;
    if (!ReadPiece(remaining - 1, lineEnded)) return remaining == count ? nullptr : buffer;
    std::copy(pieceText_.begin(), pieceText_.end(), buffer + length);
    length += static_cast<std::uint32_t>(pieceText_.size());
    remaining -= static_cast<std::uint32_t>(pieceText_.size());
    buffer[length] = 0;
    if (lineEnded) return buffer;
  }
}

bool CZelStdioFile::ReadString(std::u16string& line) {
  line.clear();
  for (;;) {
    bool lineEnded = false;
    if (!ReadPiece(std::numeric_limits<std::uint32_t>::max(), lineEnded)) return !line.empty();
    line += pieceText_;
    if (lineEnded) return true;
  }
}

}  // namespace marvox::profile
