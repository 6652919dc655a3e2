#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <thread>

#include "marvox/host_platform/host_processes.h"
#include "process_descriptors.h"

extern char** environ;

namespace marvox::platform {
namespace {

namespace fs = std::filesystem;

// Waits until a process that need not be ours has ended.
bool WaitUntilGone(int processDescriptor, std::chrono::milliseconds timeout) {
  pollfd watched{processDescriptor, POLLIN, 0};
  int ready = 0;
  while ((ready = poll(&watched, 1, static_cast<int>(timeout.count()))) < 0 && errno == EINTR) {
  }
  return ready > 0;
}

}  // namespace

// The program is the first word.
std::unique_ptr<HostProcess> HostProcess::Launch(const std::vector<std::string>& given, const fs::path& outputFile) {
  std::vector<std::string> words = given;
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int output = outputFile.empty() ? -1 : open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  for (int stream = 0; stream <= 2; ++stream) {
    if (output >= 0 && stream > 0) posix_spawn_file_actions_adddup2(&actions, output, stream);
    else posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", O_RDWR, 0);
  }
  pid_t id = 0;
  const int error = outputFile.empty() || output >= 0
                        ? posix_spawn(&id, argv[0], &actions, nullptr, argv.data(), environ)
                        : errno;
  posix_spawn_file_actions_destroy(&actions);
  if (output >= 0) close(output);
  if (error != 0) return nullptr;
  return std::unique_ptr<HostProcess>(new HostProcess(static_cast<std::uintptr_t>(id), static_cast<std::uint32_t>(id)));
}

std::unique_ptr<HostProcess> HostProcess::Start(const fs::path& program, const std::vector<std::string>& arguments,
                                                const fs::path& outputFile) {
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return Launch(words, outputFile);
}

std::unique_ptr<HostProcess> HostProcess::StartCommandLine(const std::string& commandLine,
                                                           const fs::path& outputFile) {
  return Launch({"/bin/sh", "-c", commandLine}, outputFile);
}

HostProcess::~HostProcess() {
  if (!exitCode_) Kill();
}

std::optional<int> HostProcess::WaitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!exitCode_) {
    int status = 0;
    const pid_t ended = waitpid(static_cast<pid_t>(handle_), &status, WNOHANG);
    if (ended == static_cast<pid_t>(handle_)) {
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } else if (ended < 0 && errno != EINTR) {
      exitCode_ = -1;  // not ours to wait for any more
    } else if (std::chrono::steady_clock::now() >= deadline) {
      break;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return exitCode_;
}

void HostProcess::Kill() {
  if (exitCode_) return;
  kill(static_cast<pid_t>(handle_), SIGKILL);
  WaitForExit(std::chrono::hours(1));
}

void HostProcess::RequestStop(StopRequest how) {
  if (!exitCode_) kill(static_cast<pid_t>(handle_), how == StopRequest::Interrupt ? SIGINT : SIGTERM);
}

std::uint32_t ThisProcessId() { return static_cast<std::uint32_t>(getpid()); }

std::optional<std::uint64_t> ResidentBytes(std::uint32_t processId) {
  std::ifstream status("/proc/" + std::to_string(processId) + "/status");
  std::string word;
  while (status >> word) {
    std::uint64_t kibibytes = 0;
    if (word == "VmRSS:" && status >> kibibytes) return kibibytes * 1024;
  }
  return std::nullopt;
}

namespace {

// Process ids running the program.
std::vector<pid_t> ProcessesOf(const fs::path& program) {
  std::error_code error;
  const auto wanted = fs::weakly_canonical(program, error);
  std::vector<pid_t> found;
  for (fs::directory_iterator entry("/proc", error), end; !error && entry != end; entry.increment(error)) {
    std::error_code unreadable;
    if (fs::read_symlink(entry->path() / "exe", unreadable) == wanted && !unreadable) {
      found.push_back(static_cast<pid_t>(std::stol(entry->path().filename().string())));
    }
  }
  return found;
}

}  // namespace

std::size_t CountHostProcesses(const fs::path& program) { return ProcessesOf(program).size(); }

void KillHostProcesses(const fs::path& program) {
  for (const pid_t id : ProcessesOf(program)) {
    const int process = sim::OpenProcessDescriptor(id);
    if (process < 0) continue;  // gone already
    if (sim::SignalProcessDescriptor(process, SIGKILL)) WaitUntilGone(process, std::chrono::seconds(30));
    close(process);
  }
}

std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv + std::min(argc, 1), argv + argc}; }

std::string ExecutableFileName(std::string_view base) { return std::string(base); }

}  // namespace marvox::platform
