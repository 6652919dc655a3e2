#include "runtime_commands.h"

#include "call/decimal.h"
#include "call/request_shapes.h"
#include "marvox/wire/constants.h"
#include "runtime_window.h"

namespace marvox::runtime {
namespace {

// A post that fails (the window went away after it was found) goes unnoticed.
void PostToRuntime(Platform& platform, platform::WindowHandle window, const platform::WindowMessage& message) {
  platform.windows.Post(window, message);
}

}  // namespace

void CeGetRemStatus(Platform& platform, call::Request, call::ReplySlot reply) {
  const std::uint8_t bytes[] = {wire::REPLY_ACK, FindRuntimeWindow(platform) ? std::uint8_t{1} : std::uint8_t{0}};
  call::SendReply(platform, reply, bytes);
}

void CeStopRuntime(Platform& platform, call::Request, call::ReplySlot reply) {
  if (const auto window = FindRuntimeWindow(platform)) {
    PostToRuntime(platform, *window, {wire::MSG_STOP_RUNTIME, 0, 0});
    PostToRuntime(platform, *window, {wire::MSG_CLOSE_WINDOW, 0, 0});
  }
  const std::uint8_t bytes[] = {wire::REPLY_ACK};
  call::SendReply(platform, reply, bytes);
}

void CeReloadScreen(Platform& platform, call::Request, call::ReplySlot reply) {
  if (const auto window = FindRuntimeWindow(platform)) {
    PostToRuntime(platform, *window, {wire::MSG_RELOAD_SCREEN, wire::RELOAD_SCREEN_WPARAM, 0});
  }
  const std::uint8_t bytes[] = {wire::REPLY_ACK};
  call::SendReply(platform, reply, bytes);
}

void CePostMessage(Platform& platform, call::Request request, call::ReplySlot reply) {
  std::uint8_t bytes[] = {wire::REPLY_ACK, 0};
  // Every whole unit is walked: a zero unit lands in its field, where the
  // number conversion stops at it.
  const std::u16string units = call::WholeUnits(request);
  call::ReleaseRequest(platform, request);
  if (const auto window = FindRuntimeWindow(platform)) {
    const auto fields = call::SplitFieldList(units, 3);
    const auto asPattern = [](const std::u16string& field) { return static_cast<std::uint32_t>(call::ParseDecimal(field)); };
    PostToRuntime(platform, *window, {asPattern(fields[0]), asPattern(fields[1]), asPattern(fields[2])});
  } else {
    bytes[0] = wire::REPLY_NAK;
    bytes[1] = wire::NAK_NOT_RUNNING;
  }
  call::SendReply(platform, reply, bytes);
}

}  // namespace marvox::runtime
