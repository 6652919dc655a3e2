// registration_repeater: registers one server file over and over in one
// process, as a long-running device service does, holding none of the
// server's libraries itself, and tells how many registrations succeeded and
// how far its resident memory grew over them (after a warm-up):
//   registration_repeater DEVICE-PATH WARMUP COUNT   prints "REGISTERED GROWTH-IN-BYTES"
#include <cstdint>
#include <iostream>
#include <string>

#include "marvox/host/remote_module.h"
#include "marvox/host_platform/host_processes.h"
#include "marvox/text/utf16.h"

int main(int argc, char** argv) {
  using namespace marvox;
  const auto arguments = platform::ProgramArguments(argc, argv);
  const auto path = arguments.size() == 3 ? text::FromUtf8(arguments[0]) : std::nullopt;
  if (!path) {
    std::cerr << "usage: registration_repeater DEVICE-PATH WARMUP COUNT\n";
    return 2;
  }
  const auto module = host::RemoteModule::Load(platform::DefaultPlatform(), host::DefaultModulePath());
  if (!module) return 1;
  std::vector<std::uint8_t> request;
  text::AppendUtf16Le(request, *path + u'\0');
  const auto registerOnce = [&] {
    const auto outcome = module->Invoke(*FindRemoteCall("CeRegisterCOM"), request);
    return outcome.breaches.empty() && outcome.reply == std::vector<std::uint8_t>{6, '1'};
  };
  const auto resident = [] { return platform::ResidentBytes(platform::ThisProcessId()).value_or(0); };
  for (long i = std::stol(arguments[1]); i > 0; --i) registerOnce();
  const auto before = resident();
  long registered = 0;
  for (long i = std::stol(arguments[2]); i > 0; --i) registered += registerOnce();
  const auto after = resident();
  std::cout << registered << ' ' << static_cast<std::int64_t>(after - before) << '\n';
  return 0;
}
