#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "device_paths.h"
#include "marvox/sim/device.h"
#include "marvox/text/letter_case.h"
#include "marvox/text/utf16.h"
#include "posix_platform.h"

namespace marvox::sim {
namespace {

namespace fs = std::filesystem;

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

// The first entry of directory, in name order, that the pattern matches.
std::optional<fs::path> FirstMatch(const fs::path& directory, std::u16string_view pattern) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator entry(directory, error), end; !error && entry != end; entry.increment(error)) {
    names.push_back(entry->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    const auto nameText = text::FromUtf8(name);
    if (nameText && MatchesPattern(*nameText, pattern)) return directory / name;
  }
  return std::nullopt;
}

}  // namespace

std::optional<platform::SearchHandle> DeviceFileSystem::FindFirst(std::u16string_view path,
                                                                  platform::FindRecord& first) {
  const auto components = SplitDevicePath(path);
  const auto folder = DeviceFolderIfAvailable();
  if (!components || components->empty() || !folder) return std::nullopt;
  fs::path host = FileSystemRoot(*folder);
  for (std::size_t i = 0; i + 1 < components->size(); ++i) host /= MatchEntry(host, (*components)[i]);
  const auto& last = components->back();
  std::optional<fs::path> found;
  if (last.find_first_of("*?") != std::string::npos) {
    found = FirstMatch(host, *text::FromUtf8(last));
  } else {
    found = host / MatchEntry(host, last);
  }
  struct stat status {};
  if (!found || stat(found->c_str(), &status) != 0) return std::nullopt;
  first.attributes = S_ISDIR(status.st_mode) ? platform::kFileAttributeDirectory : kAttributeArchive;
  if ((status.st_mode & S_IWUSR) == 0) first.attributes |= kAttributeReadOnly;
  return nextSearch_++;
}

// The whole search is answered by FindFirst; nothing is held open.
void DeviceFileSystem::FindClose(platform::SearchHandle) {}

}  // namespace marvox::sim
