#include "zel_stdio_file.h"

#include <algorithm>
#include <limits>

#include "call/file_exists.h"
#include "call/whitespace.h"
#include "marvox/text/letter_case.h"
#include "marvox/text/unit_search.h"
#include "profile_format.h"
#include "marvox/text/utf16.h"

namespace marvox::profile {
namespace {

constexpr std::uint8_t kByteOrderMark[] = {0xFF, 0xFE};
constexpr char16_t kLineEnd[] = u"\r\n";
constexpr std::uint32_t kWholeLine = std::numeric_limits<std::uint32_t>::max();

// The device's code page, one unit for each byte value.
std::u16string CodePageTable(Platform& platform) {
  std::uint8_t bytes[256];
  for (int byte = 0; byte < 256; ++byte) bytes[byte] = static_cast<std::uint8_t>(byte);
  return platform.system.DecodeCodePageText(bytes);
}

}  // namespace

CZelStdioFile::CZelStdioFile(Platform& platform)
    : CStdioFile(platform.files), platform_(platform), cache_(kCacheBytes) {}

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
  cache_.resize(kCacheBytes);
  pieceText_.clear();
  deferredSeek_.reset();
  pendingWrite_.clear();

  const bool writes = (openFlags & (modeWrite | modeReadWrite)) != 0;
  const bool keepsExisting = (openFlags & modeNoTruncate) && call::FileExists(platform_, fileName);
  if ((openFlags & modeCreate) && writes && !keepsExisting) {
    text_ = FileText();
    if (!CFile::Open(fileName, openFlags, error)) return false;
    pendingWrite_.assign(std::begin(kByteOrderMark), std::end(kByteOrderMark));
    return true;
  }

  // A file opened only for reading is opened once, and its first bytes come
  // with the first block of the cache: no second open to tell the encoding,
  // no seek past the mark. A writer opens it to read them first, as the
  // handle it writes through may not read.
  std::uint8_t first[2] = {0, 0};
  std::uint32_t firstRead = 0;
  if (writes) {
    CFile probe(Files());
    if (!probe.Open(fileName, openFlags & ~(modeWrite | modeReadWrite), error)) return false;
    firstRead = probe.Read(first, 2);
    probe.Close();
    if (!CFile::Open(fileName, openFlags, error)) return false;
  } else {
    if (!CFile::Open(fileName, openFlags, error)) return false;
    Refill();
    firstRead = std::min<std::uint32_t>(cacheCount_, 2);
    std::copy_n(cache_.begin(), firstRead, first);
  }
  const bool mark = firstRead == 2 && first[0] == kByteOrderMark[0] && first[1] == kByteOrderMark[1];
  // Two non-zero bytes cannot begin UTF-16LE text below U+0100: 8-bit.
  const bool wide = mark || first[0] == 0 || first[1] == 0;
  text_ = wide ? FileText() : FileText(CodePageTable(platform_));
  Seek(mark ? 2 : 0, begin);
  return true;
}

bool CZelStdioFile::InCache(std::int64_t offset) const {
  return cacheCount_ > 0 && offset >= 0 && static_cast<std::uint64_t>(offset) >= cacheStart_ &&
         static_cast<std::uint64_t>(offset) <= cacheStart_ + cacheCount_;
}

std::uint32_t CZelStdioFile::CachedChars() const {
  if (!InCache(static_cast<std::int64_t>(logicalPosition_))) return 0;
  // A shift, not a division: this is asked for every line.
  return static_cast<std::uint32_t>(cacheStart_ + cacheCount_ - logicalPosition_) >> (CharSize() - 1);
}

void CZelStdioFile::MoveHandleTo(std::uint64_t position) {
  deferredSeek_.reset();
  if (KnownHandlePosition() != position) CFile::Seek(static_cast<std::int64_t>(position), begin);
}

// The cache then holds the file from the logical position on. Bytes it
// holds already from there are kept and the rest is read after them, so a
// refill while reading on needs no seek. Every refill after the first reads
// the largest block.
void CZelStdioFile::Refill() {
  if (cacheCount_ > 0) cache_.resize(kLargestCacheBytes);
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

void CZelStdioFile::BeginWrite() {
  if (!text_.IsWide()) throw CFileException(CFileException::genericException, GetFileName());
  if (deferredSeek_) MoveHandleTo(*deferredSeek_);
}

void CZelStdioFile::AppendText(std::u16string_view text) {
  for (;;) {
    const std::size_t end =
        text::FindUtf16LeUnit(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), {u'\r', u'\n'});
    text::AppendUtf16Le(pendingWrite_, text.substr(0, end));
    if (end == text.size()) return;
    text::AppendUtf16Le(pendingWrite_, kLineEnd);
    text = text.substr(end + 1);
  }
}

void CZelStdioFile::WriteWhenFull() {
  if (pendingWrite_.size() >= kWriteBufferBytes) WritePending();
}

void CZelStdioFile::WriteString(const char16_t* text) {
  if (!text) return;
  BeginWrite();
  AppendText(text);
  WriteWhenFull();
}

void CZelStdioFile::WriteLine(std::u16string_view text) {
  BeginWrite();
  AppendText(text);
  text::AppendUtf16Le(pendingWrite_, kLineEnd);
  WriteWhenFull();
}

// Reads on after the cached bytes, or refills at the logical position.
bool CZelStdioFile::ReadMore() {
  const std::uint64_t held = InCache(static_cast<std::int64_t>(logicalPosition_))
                                 ? cacheStart_ + cacheCount_ - logicalPosition_
                                 : 0;
  if (held >= kLargestCacheBytes) return false;
  Refill();
  return cacheCount_ > held;
}

CZelStdioFile::Fragment CZelStdioFile::Pass(std::size_t units, bool endsLine, bool complete) {
  const Fragment fragment{static_cast<std::size_t>(logicalPosition_ - cacheStart_), units, endsLine, complete};
  const std::uint64_t next = logicalPosition_ + (units + (endsLine ? 1 : 0)) * CharSize();
  logicalPosition_ = next;
  // After a line feed the handle is, for the caller, just after it, as a
  // seek there inside the cache leaves it.
  if (endsLine) {
    if (KnownHandlePosition() == next) {
      deferredSeek_.reset();
    } else {
      deferredSeek_ = next;
    }
  }
  return fragment;
}

// A line ends at its line feed, which is passed but not kept; a piece ends
// after maxChars kept characters, before whatever follows them. The cache
// is read on until one of them is in it, or it holds the largest block.
std::optional<CZelStdioFile::Fragment> CZelStdioFile::NextFragment(std::uint32_t maxChars) {
  if (!pendingWrite_.empty()) WritePending();
  if (maxChars == 0) return std::nullopt;
  const std::uint32_t size = CharSize();
  for (std::size_t scanned = 0;;) {
    const std::size_t available = CachedChars();
    if (available > scanned) {
      const std::uint8_t* start = cache_.data() + (logicalPosition_ - cacheStart_);
      const std::size_t feed = scanned + text_.FindLineFeed(start + scanned * size, available - scanned);
      const std::size_t end = std::min(feed, available);
      if (end >= maxChars) {
        if (const auto cut = text_.IndexAfterKept(start, end, maxChars)) return Pass(*cut, false, true);
      }
      if (feed < available) return Pass(feed, true, true);
      scanned = available;
    }
    if (!ReadMore()) {
      if (available > 0) return Pass(available, false, false);
      // An odd last byte of a wide file is no character.
      if (InCache(static_cast<std::int64_t>(logicalPosition_))) logicalPosition_ = cacheStart_ + cacheCount_;
      return std::nullopt;
    }
  }
}

char16_t* CZelStdioFile::ReadString(char16_t* buffer, std::uint32_t count) {
  if (count == 0 || !buffer) return nullptr;
  buffer[0] = 0;
  std::uint32_t length = 0;
  for (;;) {
    const auto fragment = NextFragment(count - 1 - length);
    if (!fragment) return length == 0 ? nullptr : buffer;
    length += static_cast<std::uint32_t>(
        text_.Decode(cache_.data() + fragment->offset, fragment->units, buffer + length));
    buffer[length] = 0;
    if (fragment->endsLine) return buffer;
  }
}

bool CZelStdioFile::ReadString(std::u16string& line) {
  line.clear();
  for (;;) {
    const auto fragment = NextFragment(kWholeLine);
    if (!fragment) return !line.empty();
    const std::size_t had = line.size();
    line.resize(had + fragment->units);
    line.resize(had + text_.Decode(cache_.data() + fragment->offset, fragment->units, line.data() + had));
    if (fragment->endsLine) return true;
  }
}

bool CZelStdioFile::ReadPiece(std::uint32_t maxChars, Piece& piece) {
  auto fragment = NextFragment(maxChars);
  if (!fragment) return false;
  piece.text_ = &text_;
  piece.decoded_ = &pieceText_;
  if (fragment->complete) {
    piece.raw_ = cache_.data() + fragment->offset;
    piece.units_ = fragment->units;
    piece.endsLine_ = fragment->endsLine;
    return true;
  }
  // More than the cache holds: gathered.
  pieceText_.clear();
  do {
    const std::size_t had = pieceText_.size();
    pieceText_.resize(had + fragment->units);
    pieceText_.resize(had + text_.Decode(cache_.data() + fragment->offset, fragment->units, pieceText_.data() + had));
  } while (!fragment->complete && (fragment = NextFragment(maxChars - static_cast<std::uint32_t>(pieceText_.size()))));
  // At the end of the file only dropped units: no piece, as for ReadString.
  if (!fragment && pieceText_.empty()) return false;
  piece.raw_ = nullptr;
  piece.endsLine_ = fragment && fragment->endsLine;
  return true;
}

// Whether a line of the given units, trimmed, is `text` without regard to
// letter case. Trimming and dropping take units from its ends alike, so
// what lies between its first and last significant unit must hold at least
// as many units as the text; exactly as many, and it is compared as it
// lies, where a dropped unit is a difference.
bool CZelStdioFile::MayBe(const std::uint8_t* line, std::size_t units, std::u16string_view text) {
  const auto significant = [&](std::size_t at) {
    const char16_t unit = text_.At(line, at);
    return !FileText::IsDropped(unit) && !call::IsWhiteSpace(unit);
  };
  std::size_t first = 0, end = units;
  while (first < end && !significant(first)) ++first;
  while (end > first && !significant(end - 1)) --end;
  if (end - first < text.size()) return false;
  if (end - first == text.size()) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char16_t unit = text_.At(line, first + i);
      if (FileText::IsDropped(unit) || (unit != text[i] && text::ToLower(unit) != text::ToLower(text[i]))) return false;
    }
    return true;
  }
  pieceText_.resize(units);
  pieceText_.resize(text_.Decode(line, units, pieceText_.data()));
  return text::EqualsIgnoreCase(TrimmedView(pieceText_), text);
}

// Every line feed ends a piece, so the unit after one always starts a piece
// of its own, whatever the lines before it were. A line that holds no first
// unit of the text cannot be it; one that does is decided on here when it
// lies whole in the cache and is no longer than longest, else left to the
// reader. take gets blocks of whole lines from the cache and gives how many
// units it took, up to a line start; fewer than it got, and it takes no more.
template <typename Take>
void CZelStdioFile::TakeLinesBefore(std::u16string_view text, std::size_t longest, Take take) {
  if (!pendingWrite_.empty()) WritePending();
  const std::uint32_t size = CharSize();
  for (;;) {
    const std::size_t available = CachedChars();
    if (available > 0) {
      const std::uint8_t* start = cache_.data() + (logicalPosition_ - cacheStart_);
      std::size_t lines = 0;  // whole lines that are not the text
      bool decided = true;
      for (;;) {
        const std::size_t found = lines + text_.Find(start + lines * size, available - lines, text.front());
        const std::size_t lineStart = lines + text_.AfterLastLineFeed(start + lines * size, found - lines);
        if (found == available) {
          lines = lineStart;
          break;
        }
        const std::size_t feed = found + text_.FindLineFeed(start + found * size, available - found);
        if (feed == available || feed - lineStart > longest ||
            MayBe(start + lineStart * size, feed - lineStart, text)) {
          lines = lineStart;
          decided = false;
          break;
        }
        lines = feed + 1;
      }
      if (lines > 0) {
        const std::size_t taken = take(start, lines);
        if (taken > 0) Pass(taken - 1, true, true);
        if (taken < lines) return;
      }
      if (!decided) return;
      if (lines > 0) continue;
    }
    if (!ReadMore()) return;
  }
}

void CZelStdioFile::PassLinesBefore(std::u16string_view text, std::size_t longest) {
  TakeLinesBefore(text, longest, [](const std::uint8_t*, std::size_t units) { return units; });
}

void CZelStdioFile::CopyLinesBeforeTo(std::u16string_view text, std::size_t longest, CZelStdioFile& out) {
  out.BeginWrite();
  TakeLinesBefore(text, longest, [&](const std::uint8_t* bytes, std::size_t units) {
    bool lineHasText = false;
    const std::size_t taken = text_.AppendLines(bytes, units, out.pendingWrite_, lineHasText, longest);
    out.WriteWhenFull();
    return taken;
  });
}

// As ReadString and WriteLine would copy them line by line, but a cached
// block at a time from the cache into the write buffer.
void CZelStdioFile::CopyLinesTo(CZelStdioFile& out) {
  if (!pendingWrite_.empty()) WritePending();
  out.BeginWrite();
  bool lineHasText = false;
  for (;;) {
    const std::size_t available = CachedChars();
    if (available > 0) {
      text_.AppendLines(cache_.data() + (logicalPosition_ - cacheStart_), available, out.pendingWrite_, lineHasText,
                        std::numeric_limits<std::size_t>::max());
      logicalPosition_ += available * CharSize();
      out.WriteWhenFull();
    } else if (!ReadMore()) {
      break;
    }
  }
  if (lineHasText) {
    text::AppendUtf16Le(out.pendingWrite_, kLineEnd);
    out.WriteWhenFull();
  }
}

char16_t CZelStdioFile::Piece::FirstSignificant() const {
  if (raw_) return text_->FirstSignificant(raw_, units_);
  for (const char16_t unit : *decoded_) {
    if (!call::IsWhiteSpace(unit)) return unit;
  }
  return 0;
}

std::u16string_view CZelStdioFile::Piece::Text() {
  if (raw_) {
    decoded_->resize(units_);
    decoded_->resize(text_->Decode(raw_, units_, decoded_->data()));
    raw_ = nullptr;
  }
  return *decoded_;
}

}  // namespace marvox::profile
