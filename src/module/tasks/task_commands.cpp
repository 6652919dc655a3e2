#include "task_commands.h"

#include <algorithm>

#include "call/request_shapes.h"
#include "runtime/runtime_launch.h"
#include "runtime/runtime_window.h"
#include "marvox/text/utf16.h"
#include "marvox/wire/constants.h"
#include "task_channel.h"

namespace marvox::tasks {
namespace {

constexpr std::size_t kEndTaskBufferBytes = 512;
constexpr std::size_t kMostStatuses = 256;

// One exchange through a channel opened for it; 0 when it cannot be opened.
std::uint8_t ExchangeOnce(Platform& platform, platform::WindowHandle window, std::uint32_t operation,
                          std::u16string_view name) {
  auto channel = TaskChannel::Open(platform);
  return channel ? channel->Exchange(window, operation, name) : 0;
}

}  // namespace

std::vector<std::u16string> SplitTaskNames(std::u16string_view text) {
  std::vector<std::u16string> names;
  std::u16string current;
  for (const char16_t unit : text) {
    if (unit == u'\t') {
      names.push_back(std::move(current));
      current.clear();
    } else {
      current += unit;
    }
  }
  return names;
}

void CeStartTask(Platform& platform, call::Request request, call::ReplySlot reply) {
  std::uint8_t bytes[] = {wire::REPLY_ACK, 0};
  const auto fields = call::TakeFieldList(platform, request, 2, call::UnitsWalked::BeforeFirstZero);
  const auto& directory = fields[0];
  const auto& task = fields[1];
  if (const auto window = runtime::FindRuntimeWindow(platform)) {
    bytes[1] = ExchangeOnce(platform, *window, wire::TASK_OP_START, task);
  } else {
    const auto executable = runtime::ResolveRuntimeExecutable(platform, directory);
    const std::u16string commandLine = std::u16string(wire::kStartTaskCommand) + task;
    bytes[1] = runtime::LaunchRuntime(platform, executable, commandLine) ? 1 : 0;
  }
  call::SendReply(platform, reply, bytes);
}

void CeEndTask(Platform& platform, call::Request request, call::ReplySlot reply) {
  std::uint8_t bytes[] = {wire::REPLY_ACK, 0};
  const std::u16string task = call::TakeSinglePath(platform, request, kEndTaskBufferBytes);
  if (const auto window = runtime::FindRuntimeWindow(platform)) {
    bytes[1] = ExchangeOnce(platform, *window, wire::TASK_OP_END, task);
  }
  call::SendReply(platform, reply, bytes);
}

void CeCheckTasksRunning(Platform& platform, call::Request request, call::ReplySlot reply) {
  const std::u16string units = call::WholeUnits(request);
  call::ReleaseRequest(platform, request);
  const auto names = SplitTaskNames(text::UpToFirstZero(units));
  std::vector<std::uint8_t> statuses(names.size(), 0);
  if (const auto window = runtime::FindRuntimeWindow(platform)) {
    if (auto channel = TaskChannel::Open(platform)) {
      // Every name is asked about, also those past the ones the reply holds.
      for (std::size_t i = 0; i < names.size(); ++i) {
        statuses[i] = channel->Exchange(*window, wire::TASK_OP_CHECK_RUNNING, names[i]);
      }
    }
  }
  std::vector<std::uint8_t> bytes{wire::REPLY_ACK, static_cast<std::uint8_t>(names.size() & 0xFF)};
  bytes.insert(bytes.end(), statuses.begin(), statuses.begin() + static_cast<std::ptrdiff_t>(std::min(names.size(), kMostStatuses)));
  call::SendReply(platform, reply, bytes);
}

}  // namespace marvox::tasks
