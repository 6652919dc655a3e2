#include "rapi_functions.h"

#include "marvox/platform/platform.h"

namespace marvox::desktoptool {
namespace {

template <typename Function>
bool Find(platform::ModuleHandle library, std::u16string_view name, Function& function) {
  const auto found = platform::DefaultPlatform().libraries.FindExport(library, name);
  function = reinterpret_cast<Function>(found);
  return found != nullptr;
}

}  // namespace

std::optional<RapiFunctions> FindRapiFunctions(platform::ModuleHandle library) {
  RapiFunctions functions{};
  if (Find(library, u"CeRapiInit", functions.CeRapiInit) && Find(library, u"CeRapiInitEx", functions.CeRapiInitEx) &&
      Find(library, u"CeRapiUninit", functions.CeRapiUninit) && Find(library, u"CeRapiInvoke", functions.CeRapiInvoke) &&
      Find(library, u"CeRapiFreeBuffer", functions.CeRapiFreeBuffer) &&
      Find(library, u"CeRapiGetError", functions.CeRapiGetError) &&
      Find(library, u"CeGetLastError", functions.CeGetLastError))
    return functions;
  return std::nullopt;
}

}  // namespace marvox::desktoptool
