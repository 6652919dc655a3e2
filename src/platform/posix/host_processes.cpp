#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "marvox/platform/host_processes.h"

extern char** environ;

namespace marvox::platform {
namespace {

class PosixProcess final : public HostProcess {
public:
  explicit PosixProcess(pid_t pid) : pid_(pid) {}
  ~PosixProcess() override {
    if (!status_) {
      Kill();
      Wait(std::chrono::hours(1));
    }
  }
  void RequestStop(StopRequest how) override {
    if (!status_) kill(pid_, how == StopRequest::interrupt ? SIGINT : SIGTERM);
  }
  void Kill() override {
    if (!status_) kill(pid_, SIGKILL);
  }
  std::optional<int> Wait(std::chrono::milliseconds timeout) override {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!status_) {
      int raw = 0;
      const pid_t ended = waitpid(pid_, &raw, WNOHANG);
      if (ended == pid_) {
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      } else if ((ended < 0 && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
        break;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    return status_;
  }

private:
  pid_t pid_;
  std::optional<int> status_;
};

}  // namespace

std::unique_ptr<HostProcess> HostProcess::Start(const std::filesystem::path& program,
                                                const std::vector<std::string>& arguments,
                                                const std::filesystem::path& outputFile) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int output = -1;
  if (!outputFile.empty()) {
    output = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (output < 0) {
      posix_spawn_file_actions_destroy(&actions);
      return nullptr;
    }
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (output >= 0) close(output);
  if (failed) return nullptr;
  return std::make_unique<PosixProcess>(pid);
}

std::string ExecutableFileName(std::string_view base) { return std::string(base); }

}  // namespace marvox::platform
