#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marvox::platform {

// 0 means unset.
using ProcessHandle = std::uintptr_t;

// What process creation gives back.
struct ProcessRecord {
  ProcessHandle process = 0;
  ProcessHandle thread = 0;  // the first thread's
  std::uint32_t processId = 0;
  std::uint32_t threadId = 0;
};

// Starting programs of the device.
class Processes {
public:
  virtual ~Processes() = default;
  // Starts the program at a device path as an independent process that
  // inherits no handles and the caller's environment, with commandLine as
  // its whole command line (none: no command line). True only when the
  // program runs; record's handles are set then and must be closed.
  virtual bool Create(std::u16string_view application, const std::optional<std::u16string>& commandLine,
                      ProcessRecord& record) = 0;
  virtual void CloseHandle(ProcessHandle handle) = 0;
};

}  // namespace marvox::platform
