#pragma once
#include <algorithm>
#include <cstdint>
#include <string_view>

// What the module, the runtime and the desktop client agree on across
// process boundaries. Tests spell these values out again on purpose, so that
// a change here shows as a failing test rather than passing by itself.
namespace marvox::wire {

// The first byte of a reply, and the refusal codes that follow REPLY_NAK.
inline constexpr std::uint8_t REPLY_ACK = 6;
inline constexpr std::uint8_t REPLY_NAK = 21;
inline constexpr std::uint8_t NAK_LAUNCH_FAILED = 11;
inline constexpr std::uint8_t NAK_ALREADY_RUNNING = 13;
inline constexpr std::uint8_t NAK_NOT_RUNNING = 14;

// The runtime's main window: this class, else the older one.
inline constexpr std::u16string_view kRuntimeWindowClass = u"WCE_MarvoxClass";
inline constexpr std::u16string_view kOlderRuntimeWindowClass = u"MarvoxClass";

// The messages the runtime's window is posted or sent.
inline constexpr std::uint32_t MSG_STOP_RUNTIME = 1418;
inline constexpr std::uint32_t MSG_CLOSE_WINDOW = 16;  // the platform's standard request to close
inline constexpr std::uint32_t MSG_RELOAD_SCREEN = 1363;
inline constexpr std::uint32_t RELOAD_SCREEN_WPARAM = 2;

// A task request: the name written into the named block as zero-terminated
// UTF-16LE, then MSG_MANAGE_TASK sent with the operation as its first
// parameter; the runtime answers in the message's result.
inline constexpr std::uint32_t MSG_MANAGE_TASK = 1037;
inline constexpr std::uint32_t TASK_OP_START = 0;
inline constexpr std::uint32_t TASK_OP_CHECK_RUNNING = 1;
inline constexpr std::uint32_t TASK_OP_END = 2;
inline constexpr std::u16string_view kTaskMappingName = u"MarvoxManageTaskFileMapping";
inline constexpr std::uint32_t kTaskMappingBytes = 512;

// The runtime's command line that starts a task: this, then the task's name.
inline constexpr std::u16string_view kStartTaskCommand = u"/start:";

// The file every profile rewrite is written into first. A target on another
// volume gets a staged copy beside it: the target's name, a dot, and this
// file's name.
inline constexpr char16_t kProfileTemporaryFile[] = u"\\Windows\\QoboTemporary.tmp";
inline constexpr std::u16string_view kProfileTemporaryName =
    std::u16string_view(kProfileTemporaryFile).substr(std::u16string_view(kProfileTemporaryFile).rfind(u'\\') + 1);

// The longest reply each remote call can give (docs/calls.md), so that a
// client takes no more from a service than the module could have answered.
struct LongestReply {
  std::string_view call;
  std::uint32_t bytes;
};
inline constexpr LongestReply kLongestReplies[] = {
    {"CeGetRemStatus", 2},
    {"CeStopRuntime", 1},
    {"CeReloadScreen", 1},
    {"CePostMessage", 2},
    {"CeStartRuntime", 2},
    {"CeStartTask", 2},
    {"CeEndTask", 2},
    {"CeCheckTasksRunning", 2 + 256},                    // the answers of the first 256 names
    {"CeMyGetPrivateProfileString", 4 + 2 * (255 + 1)},  // 255 units and their terminator
    {"CeMyGetPrivateProfileInt", 4},
    {"CeMyWritePrivateProfileString", 4},
    {"CeGetRegValue", 2 + 256 + 2},  // the 256 bytes read, and a terminator
    {"CeSetRegValue", 2},
    {"CeSaveRegistry", 2},
    // The three constants, then "WINCE -2147483648.-2147483648".
    {"CeGetProcessor", 1 + 7 + 3 + 8 + 29 + 1},
    {"CeGetUserDefaultLCID", 1 + 10 + 1},  // the decimal digits of 32 bits
    {"CeGetDLLVersion", 4},
    {"CeRegisterCOM", 2},
};

// The longest reply of the call; for a name that is none of them, the
// longest reply of any.
constexpr std::uint32_t LongestReplyOf(std::string_view call) {
  std::uint32_t longest = 0;
  for (const auto& reply : kLongestReplies) {
    if (reply.call == call) return reply.bytes;
    longest = std::max(longest, reply.bytes);
  }
  return longest;
}

}  // namespace marvox::wire
