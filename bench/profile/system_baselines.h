#pragma once
// What the profile calls are measured against that the system itself does:
// each in a file of its own, for the build whose system it calls.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace marvox::bench {

// The durable replace done by hand: bytes written to a temporary file beside
// target, flushed to the disk, renamed over target, and the rename made
// durable (on Linux the folder flushed; on Windows a write-through move).
void ReplaceDurably(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

// The file read with the bare system calls (open, read until nothing more
// comes, close) into `into`, which is large enough; gives the bytes read.
std::size_t ReadWholeFile(const std::filesystem::path& file, std::span<std::uint8_t> into);

#if MARVOX_SIMULATED_DEVICE
// The value of key in section of an 8-bit file as libinih finds it (names
// without regard to case); it parses the whole file.
std::string InihLookup(const std::filesystem::path& file, const std::string& section, const std::string& key);
#else
// The system's own profile lookup, GetPrivateProfileStringW.
std::u16string SystemProfileString(const std::u16string& section, const std::u16string& key,
                                   const std::filesystem::path& file);
// Empties the system's profile cache for the file, so that the next lookup
// reads it again.
void FlushSystemProfileCache(const std::filesystem::path& file);
#endif

}  // namespace marvox::bench
