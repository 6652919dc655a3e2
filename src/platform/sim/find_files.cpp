#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "device_entries.h"
#include "marvox/text/letter_case.h"
#include "marvox/text/utf16.h"
#include "sim_platform.h"

namespace marvox::sim {
namespace {

constexpr std::uint32_t kAttributeReadOnly = 0x01;
constexpr std::uint32_t kAttributeArchive = 0x20;

bool SameLetter(char16_t left, char16_t right) { return text::ToLower(left) == text::ToLower(right); }

// "*" matches any run of units and "?" any one unit; linear backtracking to
// the last star keeps long patterns from taking exponential time.
bool MatchesPattern(std::u16string_view name, std::u16string_view pattern) {
  std::size_t n = 0, p = 0, starAt = std::u16string_view::npos, resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || (pattern[p] != u'*' && SameLetter(pattern[p], name[n])))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      starAt = p++;
      resumeAt = n;
    } else if (starAt != std::u16string_view::npos) {
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

// The first entry of folder, in name order, that the pattern matches and
// that is no link; its name, and its status in status.
std::optional<std::string> FirstMatch(int folder, std::u16string_view pattern, struct stat& status) {
  auto names = FolderNames(folder);
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    const auto nameText = text::FromUtf8(name);
    if (!nameText || !MatchesPattern(*nameText, pattern)) continue;
    if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(status.st_mode)) return name;
  }
  return std::nullopt;
}

}  // namespace

std::optional<platform::SearchHandle> DeviceFileSystem::FindFirst(std::u16string_view path,
                                                                  platform::FindRecord& first) {
  DeviceEntry entry;
  if (FindEntry(path, entry) != platform::FileError::None) return std::nullopt;
  struct stat status {};
  if (entry.name.empty()) {
    // A volume's folder is found; the device's root is not.
    if (entry.volume == 0 || fstat(entry.folder.get(), &status) != 0) return std::nullopt;
  } else if (entry.name.find_first_of("*?") != std::string::npos) {
    if (!FirstMatch(entry.folder.get(), *text::FromUtf8(entry.name), status)) return std::nullopt;
  } else if (fstatat(entry.folder.get(), entry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
             S_ISLNK(status.st_mode)) {
    return std::nullopt;
  }
  first.attributes = S_ISDIR(status.st_mode) ? platform::kFileAttributeDirectory : kAttributeArchive;
  if ((status.st_mode & S_IWUSR) == 0) first.attributes |= kAttributeReadOnly;
  return nextSearch_++;
}

// The whole search is answered by FindFirst; nothing is held open.
void DeviceFileSystem::FindClose(platform::SearchHandle) {}

}  // namespace marvox::sim
