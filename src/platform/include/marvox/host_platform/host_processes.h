#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// For tools and tests: programs of the machine itself, started with separate
// arguments, waited for and ended.
namespace marvox::platform {

// How an operator asks a program to stop: Ctrl+C at its terminal (SIGINT),
// or the system's request (SIGTERM).
enum class StopRequest { Interrupt, Terminate };

class HostProcess {
public:
  // Arguments are UTF-8; the program's standard streams are the null device,
  // or with an output file its standard output and error are appended to
  // that file. Nothing when the program cannot be started.
  static std::unique_ptr<HostProcess> Start(const std::filesystem::path& program,
                                            const std::vector<std::string>& arguments,
                                            const std::filesystem::path& outputFile = {});
  // A whole command line (UTF-8) as the system runs one that is stored for
  // it, such as a program registered to start at logon: on Windows the
  // program is its first word; elsewhere the shell runs it.
  static std::unique_ptr<HostProcess> StartCommandLine(const std::string& commandLine,
                                                       const std::filesystem::path& outputFile = {});
  // Ends the process when it still runs: nothing is left behind.
  ~HostProcess();
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  std::uint32_t Id() const { return id_; }
  // Its exit code once it has ended, waiting at most timeout.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
  void Kill();
  // On Windows both requests are the console's break event, which reaches
  // only a program that shares a console with this one (under Wine none does).
  void RequestStop(StopRequest how);

private:
#if defined(_WIN32)
  static std::unique_ptr<HostProcess> Launch(const wchar_t* application, std::wstring line,
                                             const std::filesystem::path& outputFile);
#else
  static std::unique_ptr<HostProcess> Launch(const std::vector<std::string>& words,
                                             const std::filesystem::path& outputFile);
#endif
  HostProcess(std::uintptr_t handle, std::uint32_t id) : handle_(handle), id_(id) {}
  std::uintptr_t handle_;
  std::uint32_t id_;
  std::optional<int> exitCode_;
};

std::uint32_t ThisProcessId();

// The memory a running process holds resident (its working set), in bytes;
// nothing when the system does not tell.
std::optional<std::uint64_t> ResidentBytes(std::uint32_t processId);

// The running processes of a program file, however they were started (on
// Windows, whose list tells file names only, of a program file of that
// name): how many there are, and ending them all, waiting until they have.
std::size_t CountHostProcesses(const std::filesystem::path& program);
void KillHostProcesses(const std::filesystem::path& program);

// The arguments of the running program after its own name, as UTF-8. A
// program started the way the device starts programs, with a command line
// that does not name the program first, gets that whole command line as its
// one argument.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The file name this platform gives the program called base.
std::string ExecutableFileName(std::string_view base);

}  // namespace marvox::platform
