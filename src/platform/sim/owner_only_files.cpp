#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "descriptor.h"
#include "marvox/host_platform/owner_only_files.h"
#include "owner_only_entries.h"

namespace marvox::sim {

int MakeOwnerOnlyFolderAt(int parent, const std::string& name) {
  if (mkdirat(parent, name.c_str(), 0700) != 0) return errno;
  // Only bits the umask took off come back; where this fails, the folder
  // keeps fewer rights than 0700, never more.
  (void)!fchmodat(parent, name.c_str(), 0700, AT_SYMLINK_NOFOLLOW);
  return 0;
}

}  // namespace marvox::sim

namespace marvox::platform {
namespace {

namespace fs = std::filesystem;
using sim::Descriptor;

std::error_code SystemError(int error) { return {error, std::system_category()}; }

bool IsMissing(const fs::path& path) {
  struct stat status {};
  return stat(path.c_str(), &status) != 0 && errno == ENOENT;
}

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

std::string ModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

bool OthersMayWrite(const struct stat& status) { return (status.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// A folder above: another user could put something else in the place of
// what it holds, unless it is the system's or this user's and only its
// owner may change it, or it is sticky (as /tmp), where only an entry's
// owner may move that entry.
std::string AboveProblem(const fs::path& above, const struct stat& status, const std::string& named) {
  const std::string intro = "the folder " + above.string() + " above the " + named;
  if (status.st_uid != geteuid() && status.st_uid != 0)
    return intro + " belongs to another user (uid " + std::to_string(status.st_uid) +
           "), who could put another folder in its place: use a folder elsewhere";
  if (OthersMayWrite(status) && (status.st_mode & S_ISVTX) == 0)
    return intro + " is open to writing by others (mode " + ModeText(status.st_mode) +
           ") and not sticky, so they could put another folder in its place: chmod go-w " + above.string() +
           ", or use a folder elsewhere";
  return {};
}

}  // namespace

std::error_code MakeOwnerOnlyFolders(const fs::path& folder) {
  std::error_code error;
  const fs::path target = fs::absolute(folder, error).lexically_normal();
  if (error) return error;
  std::vector<std::string> missing;
  fs::path existing = target;
  while (IsMissing(existing) && existing != existing.parent_path()) {
    if (existing.has_filename()) missing.push_back(existing.filename());
    existing = existing.parent_path();
  }
  Descriptor at(open(existing.c_str(), kFolderFlags));
  if (!at) return SystemError(errno);
  for (auto name = missing.rbegin(); name != missing.rend(); ++name) {
    if (const int made = sim::MakeOwnerOnlyFolderAt(at.get(), *name); made != 0 && made != EEXIST)
      return SystemError(made);
    at = Descriptor(openat(at.get(), name->c_str(), kFolderFlags | O_NOFOLLOW));
    if (!at) return SystemError(errno);
  }
  return {};
}

std::error_code CreateOwnerOnlyFile(const fs::path& file) {
  const Descriptor made(open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!made) return errno == EEXIST ? std::error_code() : SystemError(errno);
  fchmod(made.get(), 0600);  // as for folders: only what the umask took off
  return {};
}

std::string OwnerOnlyFolderProblem(const fs::path& folder, std::string_view role) {
  std::error_code error;
  const fs::path real = fs::weakly_canonical(fs::absolute(folder, error), error);
  const std::string named = std::string(role) + " " + folder.string();
  if (error) return "cannot look at the " + named + ": " + error.message();
  struct stat status {};
  if (lstat(real.c_str(), &status) == 0) {
    if (!S_ISDIR(status.st_mode)) return "the " + named + " is not a folder";
    if (status.st_uid != geteuid())
      return "the " + named + " belongs to another user (uid " + std::to_string(status.st_uid) +
             "), who could change what it holds: use a folder of your own";
    if (OthersMayWrite(status))
      return "the " + named + " is open to writing by others (mode " + ModeText(status.st_mode) +
             "), who could change what it holds: chmod go-w " + folder.string();
  } else if (errno != ENOENT) {
    return "cannot look at the " + named + ": " + SystemError(errno).message();
  }
  for (fs::path above = real.parent_path();; above = above.parent_path()) {
    if (lstat(above.c_str(), &status) == 0) {
      if (auto problem = AboveProblem(above, status, named); !problem.empty()) return problem;
    }
    if (above == above.parent_path()) break;
  }
  return {};
}

}  // namespace marvox::platform
