#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "descriptor.h"
#include "marvox/host_platform/bounded_reads.h"
#include "marvox/host_platform/secrets.h"

namespace marvox::platform {
namespace {

struct Opened {
  sim::Descriptor descriptor;
  struct stat info {};
  FileReading problem = FileReading::Read;
};

// Opened without waiting (a FIFO's writer never comes), then looked at
// through the descriptor, so that what is checked is what is read.
Opened OpenPlainFile(const std::filesystem::path& file, bool secret) {
  Opened opened;
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (secret ? O_NOFOLLOW : 0);
  opened.descriptor = sim::Descriptor(open(file.c_str(), flags));
  if (!opened.descriptor) {
    opened.problem = errno == ENOENT || errno == ENOTDIR ? FileReading::Missing
                     : errno == ELOOP                    ? FileReading::NotPlainFile
                                                         : FileReading::Unreadable;
    return opened;
  }
  if (fstat(opened.descriptor.get(), &opened.info) != 0) opened.problem = FileReading::Unreadable;
  else if (!S_ISREG(opened.info.st_mode)) opened.problem = FileReading::NotPlainFile;
  else if (secret && (opened.info.st_uid != geteuid() || (opened.info.st_mode & 077) != 0))
    opened.problem = FileReading::NotPrivate;
  return opened;
}

BoundedRead ReadOpened(Opened opened, std::size_t maxBytes) {
  if (opened.problem != FileReading::Read) return {opened.problem, {}};
  if (static_cast<std::uintmax_t>(opened.info.st_size) > maxBytes) return {FileReading::TooLarge, {}};
  // One byte past the limit shows a file that grew since it was looked at.
  std::string contents(maxBytes + 1, '\0');
  std::size_t filled = 0;
  while (filled < contents.size()) {
    const auto got = read(opened.descriptor.get(), contents.data() + filled, contents.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {FileReading::Unreadable, {}};
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled > maxBytes) return {FileReading::TooLarge, {}};
  contents.resize(filled);
  return {FileReading::Read, std::move(contents)};
}

}  // namespace

BoundedRead ReadPlainFile(const std::filesystem::path& file, std::size_t maxBytes) {
  return ReadOpened(OpenPlainFile(file, false), maxBytes);
}

BoundedRead ReadSecretFile(const std::filesystem::path& file, std::size_t maxBytes) {
  return ReadOpened(OpenPlainFile(file, true), maxBytes);
}

bool IsSecretFile(const std::filesystem::path& file) {
  return OpenPlainFile(file, true).problem == FileReading::Read;
}

}  // namespace marvox::platform
