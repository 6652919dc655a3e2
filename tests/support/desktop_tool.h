#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace marvox::testing {

// A build of the stand-in desktop tool with the rapi.dll beside it: "X64",
// this build's, or "X86", the 32-bit build's.
struct DesktopToolBuild {
  std::string name;
  std::filesystem::path folder;
};

// The names of the tool's builds, for test parameters.
std::vector<std::string> DesktopToolBuildNames();
// The build of that name when it has been made; nothing otherwise (and on
// the simulated device, which has no desktop tools).
std::optional<DesktopToolBuild> FindDesktopToolBuild(const std::string& name);

struct DesktopToolRun {
  std::optional<int> status;
  // What it said, a line each; its count of blocks and any breach last.
  std::vector<std::string> lines;
  std::string output;
};

// Runs the tool with its steps, its output going to outputFile. While it
// runs, whenever it has said more, progress is handed all it has said.
DesktopToolRun RunDesktopTool(const DesktopToolBuild& build, const std::vector<std::string>& steps,
                              const std::filesystem::path& outputFile,
                              const std::function<void(const std::string& output)>& progress = {});

}  // namespace marvox::testing
