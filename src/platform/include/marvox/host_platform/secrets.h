#pragma once
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "marvox/host_platform/bounded_reads.h"

// For the device service and its clients: secrets kept on the machine's own
// file system, never on the device's.
namespace marvox::platform {

// Fills bytes from the system's source of secure random numbers; false when
// it cannot.
bool FillSecureRandom(std::span<std::uint8_t> bytes);

enum class SecretFileCreation { Created, Existed, Failed };

// Creates file, and its missing folders, holding contents, readable and
// writable by the current user only. The file appears whole or not at all;
// an existing file is left as it is.
SecretFileCreation CreateSecretFile(const std::filesystem::path& file, std::string_view contents);

// Replaces file (or creates it) with contents, readable and writable by the
// current user only, in one step: a reader finds the old contents or the
// new, never a part. On Windows a replace that a reader holds up is tried
// again for a while. False when it cannot be done; file is left as it was.
bool ReplaceSecretFile(const std::filesystem::path& file, std::string_view contents);

// Whether file is a plain file of the current user that no one else (but
// the system's own accounts) may read or write; a symbolic link is none.
bool IsSecretFile(const std::filesystem::path& file);

// The contents of such a file, at most maxBytes, checked and read through
// one open file: NotPrivate for a file of another owner or open to others.
BoundedRead ReadSecretFile(const std::filesystem::path& file, std::size_t maxBytes);

// Where the device service keeps its state: the simulated device's folder;
// on Windows the user's local application data folder, marvox-remote.
std::filesystem::path ServiceStateFolder();

}  // namespace marvox::platform
