#include <array>

#include "call/request_shapes.h"
#include "marvox/text/letter_case.h"
#include "marvox/text/utf16.h"
#include "marvox/wire/constants.h"
#include "registry_calls.h"

namespace marvox::registry {
namespace {

constexpr std::uint8_t kStatusSaved = '1';
constexpr std::uint8_t kStatusNotSaved = '0';

constexpr std::uint32_t kPlatformTypeUnits = 256;
constexpr std::u16string_view kPlatformTypeWhenUnknown = u"CEPC platform";
// Platform types on which the registry is not saved, and success reported.
constexpr std::array<std::u16string_view, 2> kPlatformsWithoutSave = {u"Palm PC2", u"PocketPC"};

constexpr std::u16string_view kCoreLibrary = u"\\windows\\coredll.dll";
constexpr std::u16string_view kRegistryCopyFunction = u"RegCopyFile";
using RegistryCopyFunction = std::int32_t (*)(const char16_t* path);

std::u16string PlatformType(Platform& platform) {
  std::array<char16_t, kPlatformTypeUnits> buffer{};
  if (!platform.system.QuerySystemParameterText(platform::kSystemParameterPlatformType, buffer.data(),
                                                kPlatformTypeUnits)) {
    return std::u16string(kPlatformTypeWhenUnknown);
  }
  return std::u16string(text::UpToFirstZero(std::u16string_view(buffer.data(), buffer.size())));
}

bool SavesNothing(std::u16string_view platformType) {
  for (const auto name : kPlatformsWithoutSave) {
    if (text::EqualsIgnoreCase(platformType, name)) return true;
  }
  return false;
}

// The copy function is looked up afresh at each call; a core library
// without it saves nothing.
bool CopyRegistry(Platform& platform, const std::u16string& path) {
  const auto core = platform.libraries.Load(kCoreLibrary);
  if (!core) return false;
  bool copied = false;
  if (const auto function = platform.libraries.FindExport(core, kRegistryCopyFunction)) {
    copied = reinterpret_cast<RegistryCopyFunction>(function)(path.c_str()) != 0;
  }
  platform.libraries.Unload(core);
  return copied;
}

}  // namespace

void CeSaveRegistry(Platform& platform, call::Request request, call::ReplySlot reply) {
  const std::u16string path = call::TakeSinglePath(platform, request);
  std::uint8_t bytes[] = {wire::REPLY_ACK, kStatusNotSaved};
  if (SavesNothing(PlatformType(platform))) {
    bytes[1] = kStatusSaved;
  } else if (!path.empty() && CopyRegistry(platform, path)) {
    bytes[1] = kStatusSaved;
  }
  call::SendReply(platform, reply, bytes);
}

}  // namespace marvox::registry
