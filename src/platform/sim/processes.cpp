#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "device_entries.h"
#include "process_descriptors.h"
#include "marvox/text/utf16.h"
#include "sim_platform.h"

extern char** environ;

namespace marvox::sim {
namespace {

// What the parent hears of the start, through a pipe that the exec closes:
// the program's process id, then, only when the exec failed, its error.
// Success is the id alone.
bool ReadStartReport(int descriptor, pid_t& id) {
  std::uint8_t bytes[sizeof(pid_t) + sizeof(int)];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = read(descriptor, bytes + got, sizeof bytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got != sizeof(pid_t)) return false;
  std::memcpy(&id, bytes, sizeof(pid_t));
  return id > 0;
}

// Between fork and exec only async-signal-safe calls are made: the caller
// may have other threads.
[[noreturn]] void BecomeProgram(int report, int nullDevice, int program, char* const* arguments) {
  const pid_t self = getpid();
  (void)!write(report, &self, sizeof self);
  for (int stream = 0; stream <= 2; ++stream) dup2(nullDevice, stream);
  // Nothing of the caller's is inherited but the program itself: a script's
  // interpreter is handed it as /dev/fd/N and opens it from there.
  close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
  fcntl(program, F_SETFD, 0);
  fexecve(program, arguments, environ);
  const int error = errno;
  (void)!write(report, &error, sizeof error);
  _exit(127);
}

// Twice forked: the program is nobody's child but init's, so the caller
// never has to reap it.
bool StartDetached(const Descriptor& program, const std::vector<std::string>& words, pid_t& id) {
  std::vector<char*> arguments;
  for (const auto& word : words) arguments.push_back(const_cast<char*>(word.c_str()));
  arguments.push_back(nullptr);
  const int nullDevice = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (nullDevice < 0) return false;
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    close(nullDevice);
    return false;
  }
  const pid_t middle = fork();
  if (middle == 0) {
    setsid();
    if (fork() == 0) BecomeProgram(report[1], nullDevice, program.get(), arguments.data());
    _exit(0);
  }
  close(report[1]);
  close(nullDevice);
  bool started = false;
  if (middle > 0) {
    while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    started = ReadStartReport(report[0], id);
  }
  close(report[0]);
  return started;
}

// Handles are descriptors + 1, so that 0 stays unset.
platform::ProcessHandle OpenProcessHandle(pid_t id) {
  const int descriptor = OpenProcessDescriptor(id);
  return descriptor < 0 ? 0 : static_cast<platform::ProcessHandle>(descriptor) + 1;
}

}  // namespace

// The program is started from the file that was found, reached through no
// link, whatever its path leads to by then.
bool DeviceProcesses::Create(std::u16string_view application, const std::optional<std::u16string>& commandLine,
                             platform::ProcessRecord& record) {
  DeviceEntry entry;
  if (FindEntry(application, entry) != platform::FileError::None || entry.name.empty()) return false;
  const Descriptor program(openat(entry.folder.get(), entry.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat status {};
  if (!program || fstat(program.get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  std::vector<std::string> words{entry.host.string()};
  if (commandLine) {
    auto line = text::ToUtf8(*commandLine);
    if (!line) return false;  // a command line must reach the program as text
    words.push_back(std::move(*line));
  }
  pid_t id = 0;
  if (!StartDetached(program, words, id)) return false;
  // Handles of the process: its first thread is the process's leader, so
  // both are handles of the same process. A program that has ended already
  // leaves them unset.
  record.processId = static_cast<std::uint32_t>(id);
  record.threadId = static_cast<std::uint32_t>(id);
  record.process = OpenProcessHandle(id);
  record.thread = OpenProcessHandle(id);
  return true;
}

void DeviceProcesses::CloseHandle(platform::ProcessHandle handle) {
  if (handle != 0) close(static_cast<int>(handle - 1));
}

}  // namespace marvox::sim
