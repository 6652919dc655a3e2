#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "marvox/host_platform/secrets.h"

namespace marvox::platform {
namespace {

// A reader that has the file open (a client reading its token) holds up a
// replace for the moment it reads.
constexpr auto kReplacePatience = std::chrono::seconds(5);
constexpr auto kReplaceRetry = std::chrono::milliseconds(20);

bool HeldByAReader(DWORD code) { return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION; }

}  // namespace

bool ReplaceSecretFile(const std::filesystem::path& file, std::string_view contents) {
  static std::atomic<unsigned> serial = 0;
  const auto staged = std::filesystem::path(file).concat(L".replacing." + std::to_wstring(GetCurrentProcessId()) +
                                                         L"." + std::to_wstring(serial++));
  if (CreateSecretFile(staged, contents) != SecretFileCreation::Created) return false;
  const auto giveUp = std::chrono::steady_clock::now() + kReplacePatience;
  for (;;) {
    if (MoveFileExW(staged.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    if (!HeldByAReader(GetLastError()) || std::chrono::steady_clock::now() > giveUp) break;
    std::this_thread::sleep_for(kReplaceRetry);
  }
  DeleteFileW(staged.c_str());
  return false;
}

}  // namespace marvox::platform
