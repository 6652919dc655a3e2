#include "runtime_launch.h"

#include <vector>

#include "call/file_exists.h"
#include "call/request_shapes.h"
#include "marvox/text/letter_case.h"
#include "marvox/wire/constants.h"
#include "runtime_window.h"

namespace marvox::runtime {
namespace {

constexpr std::u16string_view kExecutableUnderDirectory = u"BIN\\Marvox.EXE";
constexpr std::u16string_view kFallbackExecutable = u"\\Windows\\Marvox.EXE";
constexpr std::u16string_view kExecutableEnding = u".EXE";

// The last four units, or the whole text when it is shorter, are ".EXE" in
// any letter case.
bool NamesAnExecutable(std::u16string_view path) {
  const auto ending = path.size() < kExecutableEnding.size() ? path : path.substr(path.size() - kExecutableEnding.size());
  return text::EqualsIgnoreCase(ending, kExecutableEnding);
}

}  // namespace

std::u16string ResolveRuntimeExecutable(Platform& platform, std::u16string_view directory) {
  const std::u16string candidate = std::u16string(directory) + std::u16string(kExecutableUnderDirectory);
  if (call::FileExists(platform, candidate.c_str())) return candidate;
  return std::u16string(kFallbackExecutable);
}

bool LaunchRuntime(Platform& platform, std::u16string_view executable,
                   const std::optional<std::u16string>& commandLine) {
  platform::ProcessRecord record{};
  const bool created = platform.processes.Create(executable, commandLine, record);
  if (record.process) platform.processes.CloseHandle(record.process);
  if (record.thread) platform.processes.CloseHandle(record.thread);
  return created;
}

void CeStartRuntime(Platform& platform, call::Request request, call::ReplySlot reply) {
  const std::u16string path = call::TakeSinglePath(platform, request);
  std::vector<std::uint8_t> bytes{wire::REPLY_ACK};
  if (FindRuntimeWindow(platform)) {
    bytes = {wire::REPLY_NAK, wire::NAK_ALREADY_RUNNING};
  } else {
    const std::u16string executable = NamesAnExecutable(path) ? path : ResolveRuntimeExecutable(platform, path);
    if (!LaunchRuntime(platform, executable, std::nullopt)) bytes = {wire::REPLY_NAK, wire::NAK_LAUNCH_FAILED};
  }
  call::SendReply(platform, reply, bytes);
}

}  // namespace marvox::runtime
