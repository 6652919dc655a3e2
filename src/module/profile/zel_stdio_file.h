#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marvox/framework/cstdiofile.h"
#include "file_text.h"
#include "marvox/platform/platform.h"

namespace marvox::profile {

// The module's line-oriented text file. Opening tells UTF-16LE from 8-bit
// text by the first two bytes, and a created file starts with the mark
// FF FE. Lines are read through a read-ahead cache of 2048 bytes, which
// grows to 64 KiB at the first refill: a lookup that ends early reads
// little, and one that reads on does so in large blocks (the file is held
// deny-write, so nobody can tell the difference). Line ends are found in
// the cached bytes, and a seek that lands inside them is answered from
// them. Lines are written with CR LF through a buffer that reaches the file
// when it fills, and on Flush, Close and before any seek or read.
class CZelStdioFile : public CStdioFile {
public:
  static constexpr std::size_t kCacheBytes = 2048;
  static constexpr std::size_t kLargestCacheBytes = 65536;
  static constexpr std::size_t kWriteBufferBytes = 65536;

  // A piece of a line, as ReadString gives it, read by ReadPiece. It is left
  // in the read-ahead cache where it lies whole, so that only what is
  // asked of it is decoded; valid until the file is read again.
  class Piece {
  public:
    // The first unit that trimming keeps, or 0 when the piece has none.
    char16_t FirstSignificant() const;
    // Its text, without carriage returns and NUL units.
    std::u16string_view Text();
    // Whether a line feed ended it: the next piece starts a line.
    bool EndsLine() const { return endsLine_; }

  private:
    friend class CZelStdioFile;
    bool endsLine_ = false;
    const FileText* text_ = nullptr;
    const std::uint8_t* raw_ = nullptr;  // null once the text is in decoded_
    std::size_t units_ = 0;
    std::u16string* decoded_ = nullptr;
  };

  explicit CZelStdioFile(Platform& platform);
  // Writes what is buffered, unreported when that fails, and closes.
  ~CZelStdioFile() override;

  bool Open(const char16_t* fileName, std::uint32_t openFlags, CFileException* error = nullptr) override;
  std::uint32_t Read(void* buffer, std::uint32_t count) override;
  std::uint64_t Seek(std::int64_t offset, std::uint32_t from) override;
  void Flush() override;
  void Close() override;

  // Every CR and every LF of text ends a line with CR LF. Only wide text is
  // written; on an 8-bit file this raises and writes nothing.
  void WriteString(const char16_t* text) override;
  // A line longer than count - 1 characters comes in parts, one per call.
  // Carriage returns and NUL characters are dropped wherever they stand.
  char16_t* ReadString(char16_t* buffer, std::uint32_t count) override;
  bool ReadString(std::u16string& line) override;

  // The text as WriteString writes it, then a line end.
  void WriteLine(std::u16string_view text);
  // What ReadString with a buffer of maxChars + 1 characters would give
  // next; false at the end of the file.
  bool ReadPiece(std::uint32_t maxChars, Piece& piece);
  // Every line left, whole as ReadString(line) gives it, written to out
  // with a line end.
  void CopyLinesTo(CZelStdioFile& out);
  // At the start of a line: passes over the lines before the first that
  // may, trimmed, be `text` (without regard to letter case): lines that do
  // not hold its first unit, and lines of at most longest units that lie
  // whole in the cache and are another text. The next piece is then the
  // first of that line, or of one the reader must look at itself.
  void PassLinesBefore(std::u16string_view text, std::size_t longest);
  // The same, but the lines passed over are copied as CopyLinesTo copies
  // them; it stops before any line of more than longest units too.
  void CopyLinesBeforeTo(std::u16string_view text, std::size_t longest, CZelStdioFile& out);

  // The file offset of the next byte the class hands out; the handle itself
  // runs ahead of it while the cache holds data.
  virtual std::uint64_t GetLogicalPosition() const { return logicalPosition_; }

  bool IsWide() const { return text_.IsWide(); }

private:
  // Units of the current line found in the cache, from the logical position.
  struct Fragment {
    std::size_t offset;  // in the cache
    std::size_t units;   // the line feed not counted
    bool endsLine;       // a line feed followed, and was passed
    bool complete;       // the line ended, or the piece has its most characters
  };

  std::uint32_t CharSize() const { return text_.UnitBytes(); }
  bool InCache(std::int64_t offset) const;
  // Characters the cache holds from the logical position on.
  std::uint32_t CachedChars() const;
  void Refill();
  // Reads on, keeping the cached bytes from the logical position on; false
  // when nothing more came.
  bool ReadMore();
  void MoveHandleTo(std::uint64_t position);
  // At most maxChars characters that are kept of the current line, whole
  // where the cache can hold them; nothing at the end of the file.
  std::optional<Fragment> NextFragment(std::uint32_t maxChars);
  Fragment Pass(std::size_t units, bool endsLine, bool complete);
  bool MayBe(const std::uint8_t* line, std::size_t units, std::u16string_view text);
  template <typename Take>
  void TakeLinesBefore(std::u16string_view text, std::size_t longest, Take take);
  void BeginWrite();
  void AppendText(std::u16string_view text);
  void WriteWhenFull();
  void WritePending();

  Platform& platform_;
  std::uint64_t cacheStart_ = 0;
  std::vector<std::uint8_t> cache_;
  std::uint32_t cacheCount_ = 0;
  std::uint64_t logicalPosition_ = 0;
  std::u16string pieceText_;
  FileText text_;
  // Where a seek answered from the cache left the handle for the caller,
  // while the real handle stayed: a write or a seek from the current
  // position starts there.
  std::optional<std::uint64_t> deferredSeek_;
  std::vector<std::uint8_t> pendingWrite_;
};

}  // namespace marvox::profile
