#include "profile_write.h"

#include <deque>
#include <optional>
#include <vector>

#include "call/file_exists.h"
#include "file_replacement.h"
#include "marvox/text/letter_case.h"
#include "marvox/wire/constants.h"
#include "zel_stdio_file.h"

namespace marvox::profile {
namespace {

class RewriteLock {
public:
  explicit RewriteLock(Platform& platform)
      : locks_(platform.locks), lock_(platform.locks.Acquire(kRewriteLockName, kRewriteLockWait)) {}
  ~RewriteLock() {
    if (lock_) locks_.Release(*lock_);
  }
  RewriteLock(const RewriteLock&) = delete;
  RewriteLock& operator=(const RewriteLock&) = delete;
  bool Held() const { return lock_.has_value(); }

private:
  platform::NamedLocks& locks_;
  std::optional<platform::LockHandle> lock_;
};

// "%s=%s\n", the key in the request's letter case.
void WriteEntry(CZelStdioFile& out, const ProfileRequest& entry) { out.WriteLine(entry.key + u"=" + entry.third); }

bool IsEntryOf(std::u16string_view trimmed, std::u16string_view key) {
  const auto equals = trimmed.find(u'=');
  return equals != std::u16string_view::npos && equals > 0 &&
         text::EqualsIgnoreCase(TrimmedView(trimmed.substr(0, equals)), key);
}

// Lookups see a longer line as several lines of kLookupLineChars characters;
// the entry is placed by what they see, so that they find the value written.
// What they see first of a line, trimmed:
std::u16string_view SeenFirst(std::u16string_view line) { return TrimmedView(line.substr(0, kLookupLineChars)); }

// A line of the section, trimmed; a long one as it was, since trimming it
// would move where lookups divide it.
std::u16string_view CopiedInSection(std::u16string_view line) {
  return line.size() > kLookupLineChars ? line : TrimmedView(line);
}

// The lines of the file, whole; but a long line in which lookups would meet
// a header or the key after its first part comes in the parts they see.
class SourceLines {
public:
  SourceLines(CZelStdioFile& source, std::u16string_view key) : source_(source), key_(key) {}

  bool Next(std::u16string& line) {
    if (parts_.empty()) {
      if (!source_.ReadString(line)) return false;
      if (!HidesAHeaderOrTheKey(line)) return true;
      for (std::size_t at = 0; at < line.size(); at += kLookupLineChars) parts_.push_back(line.substr(at, kLookupLineChars));
    }
    return NextPart(line);
  }

  // Lines that are neither the header nor divided (lookups see them whole)
  // copied as read in bulk.
  void CopyLinesBeforeTo(std::u16string_view header, CZelStdioFile& out) {
    if (parts_.empty()) source_.CopyLinesBeforeTo(header, kLookupLineChars, out);
  }

  // Once the entry is written: the rest of a divided line, then whole lines.
  void CopyRestTo(CZelStdioFile& out) {
    std::u16string part;
    while (!parts_.empty() && NextPart(part)) out.WriteLine(part);
    source_.CopyLinesTo(out);
  }

private:
  bool NextPart(std::u16string& line) {
    line = std::move(parts_.front());
    parts_.pop_front();
    return true;
  }

  bool HidesAHeaderOrTheKey(std::u16string_view line) const {
    for (std::size_t at = kLookupLineChars; at < line.size(); at += kLookupLineChars) {
      const auto seen = TrimmedView(line.substr(at, kLookupLineChars));
      if (seen.starts_with(u'[') || IsEntryOf(seen, key_)) return true;
    }
    return false;
  }

  CZelStdioFile& source_;
  std::u16string_view key_;
  std::deque<std::u16string> parts_;
};

// Lines the entry does not replace are copied whole, however long. Up to the
// section's header they are copied as read; inside the section, trimmed;
// after the entry, as read again.
void CopyWithEntry(CZelStdioFile& source, CZelStdioFile& out, const ProfileRequest& entry) {
  const auto header = HeaderOf(entry.section);
  SourceLines lines(source, entry.key);
  std::u16string line;
  do {
    lines.CopyLinesBeforeTo(header, out);
    if (!lines.Next(line)) {
      out.WriteLine(u"\n" + header);
      WriteEntry(out, entry);
      return;
    }
    out.WriteLine(line);
  } while (!text::EqualsIgnoreCase(SeenFirst(line), header));
  for (;;) {
    if (!lines.Next(line)) {
      WriteEntry(out, entry);
      return;
    }
    const auto seen = SeenFirst(line);
    if (seen.starts_with(u'[')) {
      WriteEntry(out, entry);
      out.WriteLine(CopiedInSection(line));
      break;
    }
    if (IsEntryOf(seen, entry.key)) {
      WriteEntry(out, entry);
      break;
    }
    out.WriteLine(CopiedInSection(line));
  }
  lines.CopyRestTo(out);
}

// True when the file is open; false when there is none. Raises the open's
// error when the file is there but cannot be read.
bool OpenIfPresent(Platform& platform, CZelStdioFile& source, const std::u16string& path) {
  CFileException refused;
  if (source.Open(path.c_str(), kOpenForReading, &refused)) return true;
  if (call::FileExists(platform, path.c_str())) throw refused;
  return false;
}

// The new content, flushed to the disk, in the temporary file, which then
// takes the file's place.
void Rewrite(Platform& platform, const ProfileRequest& entry) {
  CZelStdioFile source(platform);
  const bool exists = OpenIfPresent(platform, source, entry.file);
  TemporaryFile temporary(platform, wire::kProfileTemporaryFile);
  CZelStdioFile out(platform);
  OpenOrRaise(out, wire::kProfileTemporaryFile, kOpenForWriting);
  temporary.Own();
  if (exists) {
    CopyWithEntry(source, out, entry);
  } else {
    out.WriteLine(HeaderOf(entry.section));
    WriteEntry(out, entry);
  }
  out.Flush();
  out.Close();
  source.Close();
  temporary.Replace(entry.file);
}

}  // namespace

// A new file too is written through the temporary file, so that it appears
// whole or not at all.
std::int32_t WriteProfileEntry(Platform& platform, const ProfileRequest& entry) {
  if (entry.section.size() > kLongestSectionName) return 0;
  const RewriteLock lock(platform);
  if (!lock.Held()) return 0;
  try {
    Rewrite(platform, entry);
    return 1;
  } catch (const std::exception&) {
    // A file step failed (the file objects closed their files, and the
    // temporary files are gone), or memory ran out: the file is as it was.
    return 0;
  }
}

void CeMyWritePrivateProfileString(Platform& platform, call::Request request, call::ReplySlot reply) {
  const auto entry = TakeProfileRequest(platform, request);
  std::vector<std::uint8_t> bytes;
  AppendInt32(bytes, WriteProfileEntry(platform, entry));
  call::SendReply(platform, reply, bytes);
}

}  // namespace marvox::profile
