// marvox-device-session: what the logon starts on a panel that runs desktop
// Windows. A program without a console of its own, so that no console window
// opens at logon; it runs marvox-device beside it with its own arguments,
// likewise without a console, and ends with its exit status.
//   marvox-device-session [--in FOLDER] ARGUMENTS...
// FOLDER is where the service starts, from which it takes relative paths.
#include <chrono>
#include <filesystem>

#include "marvox/host_platform/host_modules.h"
#include "marvox/host_platform/host_processes.h"
#include "marvox/text/utf16.h"

int main(int argc, char** argv) {
  namespace platform = marvox::platform;
  auto arguments = platform::ProgramArguments(argc, argv);
  if (arguments.size() >= 2 && arguments[0] == "--in") {
    std::error_code unchanged;
    std::filesystem::current_path(std::filesystem::path(marvox::text::FromUtf8(arguments[1]).value_or(u".")), unchanged);
    arguments.erase(arguments.begin(), arguments.begin() + 2);
  }
  const auto service =
      platform::HostProcess::Start(platform::ThisProgramFolder() / platform::ExecutableFileName("marvox-device"), arguments);
  if (!service) return 1;
  for (;;) {
    if (const auto status = service->WaitForExit(std::chrono::hours(24))) return *status;
  }
}
