#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "system_baselines.h"

namespace marvox::bench {

std::size_t ReadWholeFile(const std::filesystem::path& file, std::span<std::uint8_t> into) {
  const int descriptor = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) throw std::runtime_error("cannot open " + file.string());
  std::size_t done = 0;
  for (;;) {
    const ssize_t read = ::read(descriptor, into.data() + done, into.size() - done);
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) break;
    done += static_cast<std::size_t>(read);
  }
  close(descriptor);
  return done;
}

}  // namespace marvox::bench
