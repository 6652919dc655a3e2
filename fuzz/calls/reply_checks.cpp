#include "reply_checks.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include "bytes.h"
#include "marvox/text/utf16.h"
#include "replies.h"

namespace marvox::fuzz {
namespace {

using client::Decoded;
using Reply = std::span<const std::uint8_t>;

constexpr char16_t kTab = 9;
constexpr std::size_t kMaxTaskStatuses = 256;

// The names that CeCheckTasksRunning asks about: one for each TAB of its
// text, the whole units before the first zero unit.
std::size_t TaskNameCount(Reply request) {
  const auto units = text::FromUtf16Le(request, text::OddLastByte::Dropped);
  const auto beforeZero = text::UpToFirstZero(units);
  return static_cast<std::size_t>(std::count(beforeZero.begin(), beforeZero.end(), kTab));
}

using Decoder = std::function<Decoded(Reply request, Reply reply)>;

Decoder Plain(Decoded (*decode)(Reply)) {
  return [decode](Reply, Reply reply) { return decode(reply); };
}

Decoder Task(Decoded (*decode)(Reply, const std::string&)) {
  return [decode](Reply, Reply reply) { return decode(reply, "task"); };
}

const std::vector<std::pair<std::string_view, Decoder>>& Decoders() {
  static const std::vector<std::pair<std::string_view, Decoder>> kDecoders = {
      {"CeGetRemStatus", Plain(client::DecodeRuntimeStatus)},
      {"CeStopRuntime", Plain(client::DecodeStopRuntime)},
      {"CeReloadScreen", Plain(client::DecodeReloadScreen)},
      {"CePostMessage", Plain(client::DecodePostMessage)},
      {"CeStartRuntime", Plain(client::DecodeStartRuntime)},
      {"CeStartTask", Task(client::DecodeStartTask)},
      {"CeEndTask", Task(client::DecodeEndTask)},
      {"CeCheckTasksRunning",
       [](Reply request, Reply reply) {
         return client::DecodeCheckTasks(reply, std::vector<std::string>(TaskNameCount(request)));
       }},
      {"CeGetProcessor", Plain(client::DecodeProcessor)},
      {"CeGetUserDefaultLCID", Plain(client::DecodeLocale)},
      {"CeGetDLLVersion", Plain(client::DecodeModuleVersion)},
      {"CeRegisterCOM", Plain(client::DecodeRegisterCom)},
      {"CeGetRegValue", Plain(client::DecodeRegistryGet)},
      {"CeSetRegValue", Plain(client::DecodeRegistrySet)},
      {"CeSaveRegistry", Plain(client::DecodeSaveRegistry)},
      {"CeMyGetPrivateProfileString", Plain(client::DecodeProfileText)},
      {"CeMyGetPrivateProfileInt", Plain(client::DecodeProfileNumber)},
      {"CeMyWritePrivateProfileString", Plain(client::DecodeProfileWrite)},
  };
  return kDecoders;
}

// The reply that the device fixes for the call, whatever its request.
// Nothing can be started on either device, and the runtime window of the
// one answers every task request alike.
std::optional<Bytes> FixedReply(const RemoteCallInfo& call, Reply request, const ScratchDevice& device,
                                const Bytes& usualReply) {
  const bool runs = device.runtimeRuns;
  const std::uint8_t answer = runs ? kTaskAnswer : 0;
  if (call.name == "CeGetRemStatus") return Bytes{6, runs ? std::uint8_t{1} : std::uint8_t{0}};
  if (call.name == "CeGetDLLVersion") return Bytes{10, 0, 0, 0};
  if (call.name == "CePostMessage") return runs ? Bytes{6, 0} : Bytes{21, 14};
  if (call.name == "CeStartRuntime") return runs ? Bytes{21, 13} : Bytes{21, 11};
  if (call.name == "CeStartTask" || call.name == "CeEndTask") return Bytes{6, answer};
  if (call.name == "CeCheckTasksRunning") {
    const auto names = TaskNameCount(request);
    Bytes reply{6, static_cast<std::uint8_t>(names)};
    reply.insert(reply.end(), std::min(names, kMaxTaskStatuses), answer);
    return reply;
  }
  if (!call.takesRequest) return usualReply;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> CheckReply(const RemoteCallInfo& call, Reply request, Reply reply,
                                      const ScratchDevice& device, const Bytes& usualReply) {
  const auto decoder = std::find_if(Decoders().begin(), Decoders().end(),
                                    [&call](const auto& entry) { return entry.first == call.name; });
  if (decoder == Decoders().end()) return "the fuzzer has no decoder for " + std::string(call.name);
  const auto decoded = decoder->second(request, reply);
  if (decoded.outcome == client::Outcome::Unexpected) return decoded.words;
  const auto fixed = FixedReply(call, request, device, usualReply);
  if (fixed && !std::ranges::equal(*fixed, reply)) {
    return "the reply is " + tools::FormatHex(reply) + " where this device always answers " + tools::FormatHex(*fixed);
  }
  return std::nullopt;
}

bool MayChangeTheDevice(const RemoteCallInfo& call) {
  return call.name == "CeSetRegValue" || call.name == "CeSaveRegistry" || call.name == "CeMyWritePrivateProfileString";
}

}  // namespace marvox::fuzz
