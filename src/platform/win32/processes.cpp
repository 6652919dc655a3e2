#include <windows.h>

#include <vector>

#include "wide.h"
#include "win32_platform.h"

namespace marvox::win32 {

bool Win32Processes::Create(std::u16string_view application, const std::optional<std::u16string>& commandLine,
                            platform::ProcessRecord& record) {
  // The device's process creation takes no start-up information; the
  // desktop's needs one, zeroed, with its size set.
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION created{};
  std::vector<wchar_t> line;  // the call may write into the command line
  if (commandLine) {
    line.assign(commandLine->begin(), commandLine->end());
    line.push_back(L'\0');
  }
  const BOOL ok = CreateProcessW(Wide(application).c_str(), commandLine ? line.data() : nullptr, nullptr, nullptr,
                                 FALSE, 0, nullptr, nullptr, &startup, &created);
  record.process = reinterpret_cast<platform::ProcessHandle>(created.hProcess);
  record.thread = reinterpret_cast<platform::ProcessHandle>(created.hThread);
  record.processId = created.dwProcessId;
  record.threadId = created.dwThreadId;
  return ok != 0;
}

void Win32Processes::CloseHandle(platform::ProcessHandle handle) { ::CloseHandle(reinterpret_cast<HANDLE>(handle)); }

}  // namespace marvox::win32
