#include <windows.h>

#include <stdexcept>

#include "system_baselines.h"

namespace marvox::bench {

std::size_t ReadWholeFile(const std::filesystem::path& file, std::span<std::uint8_t> into) {
  const HANDLE opened = CreateFileW(file.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + file.string());
  std::size_t done = 0;
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(opened, into.data() + done, static_cast<DWORD>(into.size() - done), &read, nullptr) || read == 0) {
      break;
    }
    done += read;
  }
  CloseHandle(opened);
  return done;
}

}  // namespace marvox::bench
