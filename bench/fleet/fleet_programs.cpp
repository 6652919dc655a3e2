#include "fleet_programs.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "marvox/host_platform/host_modules.h"
#include "marvox/host_platform/host_processes.h"

namespace marvox::bench {

std::filesystem::path Marvoxctl() {
  return platform::ThisProgramFolder() / platform::ExecutableFileName("marvoxctl");
}

void RunToEnd(const std::filesystem::path& program, const std::vector<std::string>& arguments, int expected,
              const std::filesystem::path& output) {
  auto process = platform::HostProcess::Start(program, arguments, output);
  if (!process) throw std::runtime_error("cannot start " + program.string());
  const auto status = process->WaitForExit(std::chrono::minutes(10));
  if (status == expected) return;
  std::string said;
  if (!output.empty()) {
    std::ifstream in(output, std::ios::binary);
    said.assign(std::istreambuf_iterator<char>(in), {});
    said = said.substr(said.size() - std::min<std::size_t>(said.size(), 4000));
  }
  throw std::runtime_error(program.filename().string() + " ended with " +
                           (status ? std::to_string(*status) : std::string("no status")) + ", not " +
                           std::to_string(expected) + (said.empty() ? "" : ":\n" + said));
}

}  // namespace marvox::bench
