#include "file_exists.h"

namespace marvox::call {

bool FileExists(Platform& platform, const char16_t* path) {
  if (!path) return false;
  platform::FindRecord first;
  const auto search = platform.files.FindFirst(path, first);
  if (!search) return false;
  platform.files.FindClose(*search);
  return (first.attributes & platform::kFileAttributeDirectory) == 0;
}

}  // namespace marvox::call
