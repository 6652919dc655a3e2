#include "marvox/host/tool_files.h"

#include "marvox/host_platform/host_modules.h"

namespace marvox::host {

std::filesystem::path ToolFile(std::string_view fileName) {
  const auto programs = platform::ThisProgramFolder();
  if (std::error_code error; std::filesystem::exists(programs / fileName, error)) return programs / fileName;
  // Taken relative to the program, so that an installed tree works wherever
  // it was installed to, and moved.
  return (programs / MARVOX_TOOL_FILES_FROM_PROGRAMS / fileName).lexically_normal();
}

}  // namespace marvox::host
