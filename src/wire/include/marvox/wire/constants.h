#pragma once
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

}  // namespace marvox::wire
