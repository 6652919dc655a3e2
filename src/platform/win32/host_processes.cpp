#include <windows.h>

#include "marvox/platform/host_processes.h"

namespace marvox::platform {
namespace {

std::wstring FromUtf8(const std::string& text) {
  if (text.empty()) return {};
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), units);
  return wide;
}

// One word of a command line as the C runtime splits it again: quoted, with
// the backslashes before a quote doubled.
void AppendQuoted(std::wstring& line, const std::wstring& word) {
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t unit : word) {
    if (unit == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(unit == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += unit;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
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
  std::wstring line;
  AppendQuoted(line, program.wstring());
  for (const auto& argument : arguments) {
    line += L' ';
    AppendQuoted(line, FromUtf8(argument));
  }
  // A zeroed STARTUPINFOW with its size set: Wine crashes on none.
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  HANDLE output = INVALID_HANDLE_VALUE, input = INVALID_HANDLE_VALUE;
  if (!outputFile.empty()) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    output = CreateFileW(outputFile.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE) return nullptr;
    input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = output;
  }
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessW(program.wstring().c_str(), line.data(), nullptr, nullptr, !outputFile.empty(),
                                      CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &info);
  if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
  if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
  if (!started) return nullptr;
  CloseHandle(info.hThread);
  return std::make_unique<Win32Process>(info);
}

std::string ExecutableFileName(std::string_view base) { return std::string(base) + ".exe"; }

}  // namespace marvox::platform
