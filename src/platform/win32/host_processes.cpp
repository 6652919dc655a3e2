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

}  // namespace

std::optional<HostProcess> StartHostProgram(const std::filesystem::path& program,
                                            const std::vector<std::string>& arguments) {
  std::wstring line;
  AppendQuoted(line, program.wstring());
  for (const auto& argument : arguments) {
    line += L' ';
    AppendQuoted(line, FromUtf8(argument));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(program.wstring().c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &started)) {
    return std::nullopt;
  }
  CloseHandle(started.hThread);
  return reinterpret_cast<HostProcess>(started.hProcess);
}

int WaitForHostProgram(HostProcess process) {
  const HANDLE handle = reinterpret_cast<HANDLE>(process);
  DWORD status = 0;
  const bool ended = WaitForSingleObject(handle, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(handle, &status);
  CloseHandle(handle);
  return ended ? static_cast<int>(status) : -1;
}

std::string ExecutableFileName(std::string_view base) { return std::string(base) + ".exe"; }

}  // namespace marvox::platform
