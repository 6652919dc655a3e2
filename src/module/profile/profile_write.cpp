#include "profile_write.h"

#include <optional>
#include <vector>

#include "../frame/file_exists.h"
#include "marvox/text/letter_case.h"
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

// "%s\n": the text and a line end.
void WriteLine(CZelStdioFile& out, std::u16string_view line) { out.WriteString((std::u16string(line) + u"\n").c_str()); }

// "%s=%s\n", the key in the request's letter case.
void WriteEntry(CZelStdioFile& out, const ProfileRequest& entry) { WriteLine(out, entry.key + u"=" + entry.third); }

bool IsEntryOf(std::u16string_view trimmed, std::u16string_view key) {
  const auto equals = trimmed.find(u'=');
  return equals != std::u16string_view::npos && equals > 0 && text::EqualsIgnoreCase(Trimmed(trimmed.substr(0, equals)), key);
}

// Lines are read whole: one that the entry does not replace is copied as
// it was, however long. Up to the section's header they are copied as read;
// inside the section, trimmed; after the entry, as read again.
void CopyWithEntry(CZelStdioFile& source, CZelStdioFile& out, const ProfileRequest& entry) {
  const auto header = HeaderOf(entry.section);
  std::u16string line;
  do {
    if (!source.ReadString(line)) {
      WriteLine(out, u"\n" + header);
      WriteEntry(out, entry);
      return;
    }
    WriteLine(out, line);
  } while (!text::EqualsIgnoreCase(Trimmed(line), header));
  for (;;) {
    if (!source.ReadString(line)) {
      WriteEntry(out, entry);
      return;
    }
    const auto trimmed = Trimmed(line);
    if (trimmed.starts_with(u'[')) {
      WriteEntry(out, entry);
      WriteLine(out, trimmed);
      break;
    }
    if (IsEntryOf(trimmed, entry.key)) {
      WriteEntry(out, entry);
      break;
    }
    WriteLine(out, trimmed);
  }
  while (source.ReadString(line)) WriteLine(out, line);
}

// The new content, flushed to the disk, in the closed temporary file. False
// when the file exists but cannot be read, or the temporary file cannot be
// created; madeTemporary tells whether it was.
bool WriteTemporary(Platform& platform, const ProfileRequest& entry, bool& madeTemporary) {
  CZelStdioFile source(platform);
  const bool exists = source.Open(entry.file.c_str(), kOpenForReading);
  if (!exists && frame::FileExists(platform, entry.file.c_str())) return false;
  CZelStdioFile out(platform);
  if (!out.Open(kTemporaryFile, kOpenForWriting)) return false;
  madeTemporary = true;
  if (exists) {
    CopyWithEntry(source, out, entry);
  } else {
    WriteLine(out, HeaderOf(entry.section));
    WriteEntry(out, entry);
  }
  out.Flush();
  out.Close();
  source.Close();
  return true;
}

}  // namespace

// A new file too is written through the temporary file, so that it appears
// whole or not at all.
std::int32_t WriteProfileEntry(Platform& platform, const ProfileRequest& entry) {
  if (entry.section.size() > kLongestSectionName) return 0;
  const RewriteLock lock(platform);
  if (!lock.Held()) return 0;
  bool madeTemporary = false;
  try {
    if (WriteTemporary(platform, entry, madeTemporary) &&
        platform.files.Replace(kTemporaryFile, entry.file) == platform::FileError::None) {
      return 1;
    }
  } catch (const std::exception&) {
    // A read or write error of the copy (its file objects closed both
    // files), or memory running out: the file has not been touched.
  }
  if (madeTemporary) (void)platform.files.Delete(kTemporaryFile);
  return 0;
}

void CeMyWritePrivateProfileString(Platform& platform, frame::Request request, frame::ReplySlot reply) {
  const auto entry = TakeProfileRequest(platform, request);
  std::vector<std::uint8_t> bytes;
  AppendInt32(bytes, WriteProfileEntry(platform, entry));
  frame::SendReply(platform, reply, bytes);
}

}  // namespace marvox::profile
