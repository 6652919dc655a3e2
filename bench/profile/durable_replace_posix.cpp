#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "system_baselines.h"

namespace marvox::bench {

void ReplaceDurably(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  const auto temporary = target.string() + ".tmp";
  const int file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file < 0) throw std::runtime_error("cannot create " + temporary);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(file, bytes.data() + done, bytes.size() - done);
    if (written <= 0) break;
    done += static_cast<std::size_t>(written);
  }
  const bool flushed = done == bytes.size() && fsync(file) == 0;
  close(file);
  if (!flushed || rename(temporary.c_str(), target.c_str()) != 0) throw std::runtime_error("cannot replace the file");
  const int folder = open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) throw std::runtime_error("cannot open the folder");
  fsync(folder);
  close(folder);
}

}  // namespace marvox::bench
