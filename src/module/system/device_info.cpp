#include "device_info.h"

#include <string>
#include <vector>

#include "marvox/text/utf16.h"
#include "marvox/wire/constants.h"

namespace marvox::system {
namespace {

constexpr std::uint32_t kInterfaceVersion = 10;
constexpr std::uint32_t kLocaleWhenUnknown = 1033;

// "ARMV4I", "47", "UNICODE": constants of the module, not asked of the device.
constexpr std::uint8_t kProcessorPrefix[] = {wire::REPLY_ACK, 'A', 'R', 'M', 'V', '4', 'I', 0, '4', '7', 0,
                                             'U', 'N', 'I', 'C', 'O', 'D', 'E', 0};

using LocaleFunction = std::uint32_t (*)();

}  // namespace

std::u16string OperatingSystemText(const platform::OsVersionRecord& version) {
  if (version.platformId != platform::kPlatformIdWindowsCe) return {};
  // Written as "%d": the fields are taken as signed numbers.
  std::string minor = std::to_string(static_cast<std::int32_t>(version.minorVersion));
  if (minor.size() >= 2 && minor.back() == '0') minor.pop_back();
  return text::FromAscii("WINCE " + std::to_string(static_cast<std::int32_t>(version.majorVersion)) + "." + minor);
}

void CeGetProcessor(Platform& platform, call::Request, call::ReplySlot reply) {
  std::vector<std::uint8_t> bytes(std::begin(kProcessorPrefix), std::end(kProcessorPrefix));
  platform::OsVersionRecord version{};
  version.size = sizeof version;
  platform.system.QueryVersion(version);  // a failed query leaves platform id 0: the empty text
  for (const char16_t unit : OperatingSystemText(version)) bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  bytes.push_back(0);
  call::SendReply(platform, reply, bytes);
}

void CeGetUserDefaultLCID(Platform& platform, call::Request, call::ReplySlot reply) {
  std::uint32_t locale = kLocaleWhenUnknown;
  if (const auto core = platform.libraries.LoadedModule(u"coredll")) {
    if (const auto function = platform.libraries.FindExport(core, u"GetUserDefaultLCID")) {
      locale = reinterpret_cast<LocaleFunction>(function)();
    }
  }
  std::vector<std::uint8_t> bytes{wire::REPLY_ACK};
  for (const char digit : std::to_string(locale)) bytes.push_back(static_cast<std::uint8_t>(digit));
  bytes.push_back(0);
  call::SendReply(platform, reply, bytes);
}

void CeGetDLLVersion(Platform& platform, call::Request, call::ReplySlot reply) {
  const std::uint8_t bytes[] = {kInterfaceVersion, 0, 0, 0};
  call::SendReply(platform, reply, bytes);
}

}  // namespace marvox::system
