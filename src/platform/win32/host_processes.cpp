#include <windows.h>
#include <psapi.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include "marvox/host_platform/host_processes.h"
#include "marvox/text/letter_case.h"
#include "marvox/text/utf16.h"
#include "command_line.h"
#include "wide.h"

namespace marvox::platform {
namespace {

namespace fs = std::filesystem;

std::string Utf8FromWide(const wchar_t* text) {
  return text::ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text))).value_or("");
}

HANDLE AsHandle(std::uintptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

// The program is the first word of line when application is null.
std::unique_ptr<HostProcess> HostProcess::Launch(const wchar_t* application, std::wstring line,
                                                 const fs::path& outputFile) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  HANDLE output = INVALID_HANDLE_VALUE;
  if (!outputFile.empty()) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    output = CreateFileW(outputFile.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE) return nullptr;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
    startup.hStdError = output;
  }
  PROCESS_INFORMATION created{};
  const BOOL started = CreateProcessW(application, line.data(), nullptr, nullptr, output != INVALID_HANDLE_VALUE,
                                      DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &created);
  if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
  if (!started) return nullptr;
  CloseHandle(created.hThread);
  return std::unique_ptr<HostProcess>(
      new HostProcess(reinterpret_cast<std::uintptr_t>(created.hProcess), created.dwProcessId));
}

std::unique_ptr<HostProcess> HostProcess::Start(const fs::path& program, const std::vector<std::string>& arguments,
                                                const fs::path& outputFile) {
  return Launch(program.wstring().c_str(), win32::CommandLine(program, arguments), outputFile);
}

std::unique_ptr<HostProcess> HostProcess::StartCommandLine(const std::string& commandLine,
                                                           const fs::path& outputFile) {
  return Launch(nullptr, win32::Wide(text::FromUtf8(commandLine).value_or(u"")), outputFile);
}

HostProcess::~HostProcess() {
  Kill();
  CloseHandle(AsHandle(handle_));
}

std::optional<int> HostProcess::WaitForExit(std::chrono::milliseconds timeout) {
  if (!exitCode_ && WaitForSingleObject(AsHandle(handle_), static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0) {
    DWORD code = 0;
    GetExitCodeProcess(AsHandle(handle_), &code);
    exitCode_ = static_cast<int>(code);
  }
  return exitCode_;
}

void HostProcess::Kill() {
  if (exitCode_) return;
  TerminateProcess(AsHandle(handle_), 137);
  WaitForExit(std::chrono::hours(1));
}

void HostProcess::RequestStop(StopRequest) {
  if (!exitCode_) GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, id_);
}

std::uint32_t ThisProcessId() { return GetCurrentProcessId(); }

std::optional<std::uint64_t> ResidentBytes(std::uint32_t processId) {
  const HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
  if (!process) return std::nullopt;
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  const BOOL told = K32GetProcessMemoryInfo(process, &counters, sizeof counters);
  CloseHandle(process);
  if (!told) return std::nullopt;
  return counters.WorkingSetSize;
}

namespace {

std::vector<DWORD> ProcessesOf(const fs::path& program) {
  const std::u16string wanted = program.filename().u16string();
  std::vector<DWORD> found;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (text::EqualsIgnoreCase(reinterpret_cast<const char16_t*>(entry.szExeFile), wanted)) {
      found.push_back(entry.th32ProcessID);
    }
  }
  CloseHandle(snapshot);
  return found;
}

}  // namespace

std::size_t CountHostProcesses(const fs::path& program) { return ProcessesOf(program).size(); }

void KillHostProcesses(const fs::path& program) {
  for (const DWORD id : ProcessesOf(program)) {
    const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
    if (!process) continue;  // gone already
    if (TerminateProcess(process, 137)) WaitForSingleObject(process, 30000);
    CloseHandle(process);
  }
}

// The device starts a program with the command line alone; a desktop
// command line names the program first. A device command line begins with
// "/", which no program name of Windows does.
std::vector<std::string> ProgramArguments(int, char**) {
  const wchar_t* line = GetCommandLineW();
  if (line[0] == L'/') return {Utf8FromWide(line)};
  int count = 0;
  wchar_t** words = CommandLineToArgvW(line, &count);
  std::vector<std::string> arguments;
  for (int i = 1; words && i < count; ++i) arguments.push_back(Utf8FromWide(words[i]));
  LocalFree(words);
  return arguments;
}

std::string ExecutableFileName(std::string_view base) { return std::string(base) + ".exe"; }

}  // namespace marvox::platform
