#include <windows.h>

#include <stdexcept>

#include "system_baselines.h"

namespace marvox::bench {

void ReplaceDurably(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  const auto temporary = target.wstring() + L".tmp";
  const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create the temporary file");
  DWORD written = 0;
  const bool stored = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                      written == bytes.size() && FlushFileBuffers(file);
  CloseHandle(file);
  if (!stored || !MoveFileExW(temporary.c_str(), target.wstring().c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    throw std::runtime_error("cannot replace the file");
  }
}

}  // namespace marvox::bench
