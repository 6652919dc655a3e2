#pragma once
#include <chrono>
#include <cstdint>
#include <string_view>

#include "call/call_body.h"
#include "profile_format.h"

// Setting a key in an INI-style profile file.
namespace marvox::profile {

// Every rewrite goes through wire::kProfileTemporaryFile, and holds the lock
// below from reading the old file until the new one has taken its place.
inline constexpr char16_t kRewriteLockName[] = u"MarvoxProfileRewrite";
inline constexpr std::chrono::milliseconds kRewriteLockWait{10000};

// 1 when the file holds the entry afterwards: rewritten as UTF-16LE with
// CR LF, the section and the key added where they are missing. 0 when it
// could not be written; the file is then as it was, and no temporary file
// is left.
std::int32_t WriteProfileEntry(Platform& platform, const ProfileRequest& entry);

// Takes a field list section TAB key TAB value TAB file, split as the
// lookups' requests are. Gives WriteProfileEntry's result as a 32-bit
// little-endian integer: 0 for a section name over 250 characters, a file
// that exists but cannot be read or cannot be created, a rewrite lock not
// had in time, and any read, write or replace that fails.
call::CallBody CeMyWritePrivateProfileString;

}  // namespace marvox::profile
