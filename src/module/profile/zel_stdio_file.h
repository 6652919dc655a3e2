#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "marvox/framework/cstdiofile.h"
#include "marvox/platform/platform.h"

namespace marvox::profile {

// The module's line-oriented text file. Opening tells UTF-16LE from 8-bit
// text by the first two bytes, and a created file starts with the mark
// FF FE. Lines are read through a read-ahead cache: the reader seeks back
// after every line feed, and a seek that lands inside the cached bytes is
// answered from them, so the handle moves only when the cache is refilled.
// Lines are written with CR LF through a buffer that reaches the file when
// it fills, and on Flush, Close and before any seek or read.
class CZelStdioFile : public CStdioFile {
public:
  static constexpr std::size_t kCacheBytes = 2048;
  static constexpr std::size_t kWriteBufferBytes = 4096;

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

  // The file offset of the next byte the class hands out; the handle itself
  // runs ahead of it while the cache holds data.
  virtual std::uint64_t GetLogicalPosition() const { return logicalPosition_; }

  bool IsWide() const { return wide_; }

private:
  std::uint32_t CharSize() const { return wide_ ? 2 : 1; }
  bool InCache(std::int64_t offset) const;
  // Characters the cache holds from the logical position on.
  std::uint32_t CachedChars() const;
  void Refill();
  void MoveHandleTo(std::uint64_t position);
  void WritePending();
  // Reads at most maxChars characters of the current line into the piece
  // text; false when nothing could be read. lineEnded tells whether a line
  // feed closed the piece.
  bool ReadPiece(std::uint32_t maxChars, bool& lineEnded);

  Platform& platform_;
  std::uint64_t cacheStart_ = 0;
  std::vector<std::uint8_t> cache_;
  std::uint32_t cacheCount_ = 0;
  std::uint64_t logicalPosition_ = 0;
  std::u16string pieceText_;
  std::vector<std::uint8_t> pieceBytes_;
  bool wide_ = false;
  // Where a seek answered from the cache left the handle for the caller,
  // while the real handle stayed: a write or a seek from the current
  // position starts there.
  std::optional<std::uint64_t> deferredSeek_;
  std::vector<std::uint8_t> pendingWrite_;
};

}  // namespace marvox::profile
