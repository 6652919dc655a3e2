#include "desktop_tool.h"

#include <fstream>
#include <sstream>
#include <thread>

#include "marvox/host_platform/host_modules.h"
#include "marvox/host_platform/host_processes.h"

namespace marvox::testing {
namespace {

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::vector<std::string> DesktopToolBuildNames() { return {"X64", "X86"}; }

std::optional<DesktopToolBuild> FindDesktopToolBuild(const std::string& name) {
#if defined(_WIN32)
  const auto folder =
      name == "X86" ? std::filesystem::path(MARVOX_X86_BUILD_DIR) / "bin" : platform::ThisProgramFolder();
  std::error_code missing;
  if (!std::filesystem::exists(folder / "marvox-rapi-tool.exe", missing) || !std::filesystem::exists(folder / "rapi.dll"))
    return std::nullopt;
  return DesktopToolBuild{name, folder};
#else
  (void)name;
  return std::nullopt;
#endif
}

DesktopToolRun RunDesktopTool(const DesktopToolBuild& build, const std::vector<std::string>& steps,
                              const std::filesystem::path& outputFile,
                              const std::function<void(const std::string& output)>& progress) {
  const auto process = platform::HostProcess::Start(build.folder / platform::ExecutableFileName("marvox-rapi-tool"),
                                                    steps, outputFile);
  DesktopToolRun run;
  if (!process) return run;
  std::size_t seen = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
  while (!(run.status = process->WaitForExit(std::chrono::milliseconds(20))) &&
         std::chrono::steady_clock::now() < deadline) {
    if (!progress) continue;
    const auto output = ReadAll(outputFile);
    if (output.size() != seen) progress(output);
    seen = output.size();
  }
  run.output = ReadAll(outputFile);
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    run.lines.push_back(line);
  }
  return run;
}

}  // namespace marvox::testing
