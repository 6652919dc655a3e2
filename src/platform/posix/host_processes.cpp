#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "marvox/platform/host_processes.h"

extern char** environ;

namespace marvox::platform {

std::optional<HostProcess> StartHostProgram(const std::filesystem::path& program,
                                            const std::vector<std::string>& arguments) {
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return std::nullopt;
  return static_cast<HostProcess>(child);
}

int WaitForHostProgram(HostProcess process) {
  int status = 0;
  while (waitpid(static_cast<pid_t>(process), &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ExecutableFileName(std::string_view base) { return std::string(base); }

}  // namespace marvox::platform
