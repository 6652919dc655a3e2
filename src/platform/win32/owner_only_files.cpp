#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <vector>

#include "marvox/host_platform/owner_only_files.h"
#include "marvox/text/utf16.h"
#include "owner_only_security.h"

namespace marvox::platform {
namespace {

namespace fs = std::filesystem;
using win32::OwnerOnlySecurity;

std::error_code LastError() { return {static_cast<int>(GetLastError()), std::system_category()}; }

bool Exists(const fs::path& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Whom a folder of the user's may trust besides the user: the system and
// its administrators, who may change everything anyway.
bool Trusted(PSID sid, PSID user) {
  return EqualSid(sid, user) || IsWellKnownSid(sid, WinLocalSystemSid) ||
         IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
}

std::string SidText(PSID sid) {
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return "an account";
  std::string shown = text::ToUtf8(reinterpret_cast<const char16_t*>(text)).value_or("an account");
  LocalFree(text);
  return shown;
}

// What lets an account put something into a folder, or take it out, or
// give itself that right.
constexpr ACCESS_MASK kChanges = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                 WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

}  // namespace

std::error_code MakeOwnerOnlyFolders(const fs::path& folder) {
  std::error_code error;
  const fs::path target = fs::absolute(folder, error).lexically_normal();
  if (error) return error;
  std::vector<fs::path> missing;
  for (fs::path at = target; !Exists(at) && at != at.parent_path(); at = at.parent_path()) {
    if (at.has_filename()) missing.push_back(at);
  }
  OwnerOnlySecurity security(OwnerOnlySecurity::Made::Folder);
  if (!missing.empty() && !security.Attributes()) return std::make_error_code(std::errc::permission_denied);
  for (auto made = missing.rbegin(); made != missing.rend(); ++made) {
    if (!CreateDirectoryW(made->c_str(), security.Attributes()) && GetLastError() != ERROR_ALREADY_EXISTS)
      return LastError();
  }
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::make_error_code(std::errc::not_a_directory);
  return {};
}

std::error_code CreateOwnerOnlyFile(const fs::path& file) {
  OwnerOnlySecurity security(OwnerOnlySecurity::Made::File);
  if (!security.Attributes()) return std::make_error_code(std::errc::permission_denied);
  const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    security.Attributes(), CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_EXISTS ? std::error_code() : LastError();
  CloseHandle(handle);
  return {};
}

// The folder itself: what lies above it is the user's profile, whose
// folders only the user and the system change.
std::string OwnerOnlyFolderProblem(const fs::path& folder, std::string_view role) {
  const std::string named = std::string(role) + " " + folder.string();
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
    return "cannot look at the " + named + ": " + LastError().message();
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return "the " + named + " is not a folder";
  auto user = win32::CurrentUser();
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (user.empty() || GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT,
                                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                                            &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return "cannot read the access list of the " + named;
  }
  const std::unique_ptr<void, decltype(&LocalFree)> owned(descriptor, &LocalFree);
  if (!owner || !Trusted(owner, user.data()))
    return "the " + named + " belongs to another account (" + (owner ? SidText(owner) : "none") +
           "), who could change what it holds: use a folder of your own";
  if (!dacl)
    return "the " + named + " has no access list, which lets everyone change what it holds: give it one of yours "
           "alone (icacls \"" + folder.string() + "\" /inheritance:r /grant:r \"%USERNAME%\":(OI)(CI)F)";
  for (DWORD index = 0; index < dacl->AceCount; ++index) {
    ACE_HEADER* header = nullptr;
    if (!GetAce(dacl, index, reinterpret_cast<void**>(&header))) return "cannot read the access list of the " + named;
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) continue;
    const auto* entry = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
    const PSID sid = const_cast<DWORD*>(&entry->SidStart);
    if ((entry->Mask & kChanges) && !Trusted(sid, user.data()))
      return "the " + named + " lets " + SidText(sid) + " change what it holds: take that entry out of its access "
             "list (icacls \"" + folder.string() + "\" /remove *" + SidText(sid) + ")";
  }
  return {};
}

}  // namespace marvox::platform
