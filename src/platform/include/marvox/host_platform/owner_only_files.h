#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

// For every program: what the programs make on the machine's own file
// system is their user's alone from the moment it exists (folders 0700,
// files 0600, whatever the umask; on Windows an access list of the user
// alone), while what exists already is never changed, so that a log named
// /dev/stderr or an audit log on /dev/full stays what it is.
namespace marvox::platform {

// Makes folder and each missing folder above it, owner-only; the folders
// that exist are left as they are. An error when one cannot be made, or
// when a name on the way is no folder.
std::error_code MakeOwnerOnlyFolders(const std::filesystem::path& folder);

// Creates file, empty and owner-only, when nothing is at its path (a link,
// even one that leads nowhere, is something); its folder must exist. An
// error only when a missing file cannot be made.
std::error_code CreateOwnerOnlyFile(const std::filesystem::path& file);

// Why folder, which holds what the programs of a device run or trust (named
// role in the text, such as "device folder"), is not safe from other users,
// in words that say how to mend it; empty when it is safe. A missing folder
// is safe where what is above it is, since it will be made owner-only.
std::string OwnerOnlyFolderProblem(const std::filesystem::path& folder, std::string_view role);

}  // namespace marvox::platform
