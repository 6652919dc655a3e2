#pragma once
#include <chrono>
#include <cstdint>
#include <string_view>

#include "call/call_body.h"
#include "profile_format.h"

// Setting a key in an INI-style profile file.
namespace marvox::profile {

// Every rewrite goes through this one file, and holds the lock below from
// reading the old file until the new one has taken its place.
inline constexpr char16_t kTemporaryFile[] = u"\\Windows\\QoboTemporary.tmp";
inline constexpr char16_t kRewriteLockName[] = u"MarvoxProfileRewrite";
inline constexpr std::chrono::milliseconds kRewriteLockWait{10000};

// 1 when the file holds the entry afterwards: rewritten as UTF-16LE with
// CR LF, the section and the key added where they are missing. 0 when it
// could not be written; the file is then as it was, and no temporary file
// is left.
std::int32_t WriteProfileEntry(Platform& platform, const ProfileRequest& entry);

call::CallBody CeMyWritePrivateProfileString;

}  // namespace marvox::profile
