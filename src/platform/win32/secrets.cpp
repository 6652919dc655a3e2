#include <windows.h>
#include <aclapi.h>
#include <bcrypt.h>

#include <atomic>
#include <memory>
#include <vector>

#include "marvox/host_platform/desktop_user.h"
#include "marvox/host_platform/environment.h"
#include "marvox/host_platform/owner_only_files.h"
#include "marvox/host_platform/secrets.h"
#include "marvox/text/utf16.h"
#include "opened_file.h"
#include "owner_only_security.h"

namespace marvox::platform {

bool FillSecureRandom(std::span<std::uint8_t> bytes) {
  return BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG) >= 0;
}

namespace {

using win32::CurrentUser;

PSID SidOf(std::vector<std::uint8_t>& sid) { return sid.data(); }

bool WriteAll(HANDLE file, std::string_view contents) {
  while (!contents.empty()) {
    DWORD written = 0;
    if (!WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr) || written == 0)
      return false;
    contents.remove_prefix(written);
  }
  return FlushFileBuffers(file);
}

}  // namespace

SecretFileCreation CreateSecretFile(const std::filesystem::path& file, std::string_view contents) {
  std::error_code error;
  if (std::filesystem::exists(file, error)) return SecretFileCreation::Existed;
  MakeOwnerOnlyFolders(file.parent_path());
  win32::OwnerOnlySecurity security(win32::OwnerOnlySecurity::Made::File);
  SECURITY_ATTRIBUTES* attributes = security.Attributes();
  if (!attributes) return SecretFileCreation::Failed;
  // Written under a private name first, then moved in place: a reader never
  // sees half a secret, and of two creators the second finds the first's.
  static std::atomic<unsigned> serial = 0;
  const auto staged = std::filesystem::path(file).concat(L".new." + std::to_wstring(GetCurrentProcessId()) + L"." +
                                                         std::to_wstring(serial++));
  const HANDLE handle =
      CreateFileW(staged.c_str(), GENERIC_WRITE, 0, attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return SecretFileCreation::Failed;
  const bool written = WriteAll(handle, contents);
  CloseHandle(handle);
  SecretFileCreation outcome = SecretFileCreation::Failed;
  if (written) {
    if (MoveFileExW(staged.c_str(), file.c_str(), MOVEFILE_WRITE_THROUGH)) outcome = SecretFileCreation::Created;
    else if (GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_FILE_EXISTS)
      outcome = SecretFileCreation::Existed;
  }
  DeleteFileW(staged.c_str());
  return outcome;
}

namespace {

// Whether the open file is the current user's and no one else's but the
// system's own accounts may reach it.
bool IsPrivate(HANDLE file) {
  auto user = CurrentUser();
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (user.empty() || GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                      &owner, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const std::unique_ptr<void, decltype(&LocalFree)> owned(descriptor, &LocalFree);
  const auto systemAccount = [](PSID sid) {
    return IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
  };
  // An administrator's files may be owned by the administrators' group.
  if (!owner || !(EqualSid(owner, SidOf(user)) || systemAccount(owner))) return false;
  // No list at all lets everyone in.
  if (!dacl) return false;
  for (DWORD index = 0; index < dacl->AceCount; ++index) {
    ACE_HEADER* header = nullptr;
    if (!GetAce(dacl, index, reinterpret_cast<void**>(&header))) return false;
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    const PSID sid = &reinterpret_cast<ACCESS_ALLOWED_ACE*>(header)->SidStart;
    if (!EqualSid(sid, SidOf(user)) && !systemAccount(sid)) return false;
  }
  return true;
}

// Opened once, not through a link, and refused unless private.
void OpenSecret(win32::OpenedFile& file) {
  if (file.problem() == FileReading::Read && !IsPrivate(file.handle())) file.Refuse(FileReading::NotPrivate);
}

}  // namespace

bool IsSecretFile(const std::filesystem::path& file) {
  win32::OpenedFile opened(file, true);
  OpenSecret(opened);
  return opened.problem() == FileReading::Read;
}

BoundedRead ReadSecretFile(const std::filesystem::path& file, std::size_t maxBytes) {
  win32::OpenedFile opened(file, true);
  OpenSecret(opened);
  return opened.Read(maxBytes);
}

std::filesystem::path ServiceStateFolder() {
  const auto localAppData = EnvironmentVariable(DesktopUserFolderNames().data);
  const auto folder = localAppData ? text::FromUtf8(*localAppData) : std::nullopt;
  if (!folder || folder->empty()) return std::filesystem::temp_directory_path() / "marvox-remote";
  return std::filesystem::path(*folder) / "marvox-remote";
}

}  // namespace marvox::platform
