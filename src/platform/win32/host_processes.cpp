#include <windows.h>

#include "marvox/platform/host_processes.h"

namespace marvox::platform {
namespace {

// One argument as the C runtime of the child splits its command line back.
std::wstring Quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t unit : argument) {
    if (unit == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(unit == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += unit;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

class Win32Process final : public HostProcess {
public:
  explicit Win32Process(PROCESS_INFORMATION info) : info_(info) {}
  ~Win32Process() override {
    if (!status_) {
      Kill();
      Wait(std::chrono::hours(1));
    }
    CloseHandle(info_.hProcess);
  }
  // Both ways of asking are the console's break event on Windows.
  void RequestStop(StopRequest) override {
    if (!status_) GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, info_.dwProcessId);
  }
  void Kill() override {
    if (!status_) TerminateProcess(info_.hProcess, 137);
  }
  std::optional<int> Wait(std::chrono::milliseconds timeout) override {
    if (!status_ && WaitForSingleObject(info_.hProcess, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeProcess(info_.hProcess, &code);
      status_ = static_cast<int>(code);
    }
    return status_;
  }

private:
  PROCESS_INFORMATION info_;
  std::optional<int> status_;
};

}  // namespace

std::unique_ptr<HostProcess> HostProcess::Start(const std::filesystem::path& program,
                                                const std::vector<std::string>& arguments,
                                                const std::filesystem::path& outputFile) {
  std::wstring commandLine = Quoted(program.wstring());
  for (const auto& argument : arguments) commandLine += L" " + Quoted(std::filesystem::path(argument).wstring());
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  const HANDLE output = CreateFileW(outputFile.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherited, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (output == INVALID_HANDLE_VALUE) return nullptr;
  const HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = output;
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                      CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &info);
  CloseHandle(output);
  if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
  if (!started) return nullptr;
  CloseHandle(info.hThread);
  return std::make_unique<Win32Process>(info);
}

}  // namespace marvox::platform
