#include "component_registration.h"

#include <array>
#include <cstdint>
#include <string>

#include "call/file_exists.h"
#include "call/request_shapes.h"
#include "marvox/text/letter_case.h"
#include "marvox/wire/constants.h"

namespace marvox::system {
namespace {

constexpr std::uint8_t kRegistered = '1';
constexpr std::size_t kExtensionUnits = 4;
constexpr std::u16string_view kServerExtensions[] = {u".DLL", u".EXE", u".OCX"};

// Takes no arguments, so the calling conventions of the platforms agree on it.
using RegistrationFunction = std::int32_t (*)();

// A path of no more than four characters has no extension at all.
bool HasServerExtension(std::u16string_view path) {
  if (path.size() <= kExtensionUnits) return false;
  const auto extension = text::ToUpper(path.substr(path.size() - kExtensionUnits));
  for (const auto accepted : kServerExtensions) {
    if (extension == accepted) return true;
  }
  return false;
}

}  // namespace

bool RegisterServerFile(Platform& platform, std::u16string_view path) {
  const auto library = platform.libraries.Load(path);
  if (!library) return false;
  bool registered = false;
  if (const auto function = platform.libraries.FindExport(library, u"DllRegisterServer")) {
    registered = reinterpret_cast<RegistrationFunction>(function)() == 0;
  }
  platform.libraries.Unload(library);
  return registered;
}

void CeRegisterCOM(Platform& platform, call::Request request, call::ReplySlot reply) {
  std::array<std::uint8_t, 2> bytes{wire::REPLY_ACK, 0};
  const std::u16string path = call::TakeSinglePath(platform, request);
  if (call::FileExists(platform, path.c_str()) && HasServerExtension(path) && RegisterServerFile(platform, path)) {
    bytes[1] = kRegistered;
  }
  call::SendReply(platform, reply, bytes);
}

}  // namespace marvox::system
