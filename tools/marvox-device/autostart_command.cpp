#include "autostart_command.h"

#include "marvox/host_platform/autostart.h"
#include "marvox/host_platform/host_modules.h"
#include "marvox/host_platform/host_processes.h"
#include "marvox/text/utf16.h"

namespace marvox::service {
namespace {

std::string Utf8(const std::filesystem::path& path) { return text::ToUtf8(path.u16string()).value_or(path.string()); }

}  // namespace

int RunAutostartInstall(const AutostartInstall& install, std::ostream& out, std::ostream& err) {
  if (platform::LogonStartPlace().empty()) {
    err << "marvox-device: autostart is for a panel that runs desktop Windows; the simulated device has no logon\n";
    return 1;
  }
  const auto starter = platform::ThisProgramFolder() / platform::ExecutableFileName("marvox-device-session");
  std::error_code missing;
  if (!std::filesystem::exists(starter, missing)) {
    err << "marvox-device: " << Utf8(starter) << " is missing: it starts the service at logon\n";
    return 1;
  }
  // Paths of the arguments are taken from the folder of this command, as
  // they would be by serve here.
  std::vector<std::string> words = {"--in", Utf8(std::filesystem::current_path())};
  if (install.modulePath) words.insert(words.end(), {"--module", Utf8(*install.modulePath)});
  words.push_back("serve");
  words.insert(words.end(), install.serveArguments.begin(), install.serveArguments.end());
  const auto logFile = install.tokenFile.parent_path() / "service.log";
  if (!install.logFileGiven) words.insert(words.end(), {"--log-file", Utf8(logFile)});
  if (!platform::RegisterLogonStart(kAutostartName, starter, words)) {
    err << "marvox-device: cannot register the service in " << platform::LogonStartPlace() << "\n";
    return 1;
  }
  out << "marvox-device serve now starts when this user logs on, in this user's session (" << platform::LogonStartPlace()
      << ", value " << kAutostartName << "):\n  " << platform::RegisteredLogonCommand(kAutostartName).value_or("")
      << "\nIt runs as this user, with the token file " << Utf8(install.tokenFile)
      << (install.logFileGiven ? "" : "; its log goes to " + Utf8(logFile) + " and the files beside it")
      << ".\nWhoever holds the token can start any program and load any library as this user.\n";
  return 0;
}

int RunAutostartUninstall(std::ostream& out, std::ostream& err) {
  if (!platform::UnregisterLogonStart(kAutostartName)) {
    err << "marvox-device: cannot remove the value " << kAutostartName << " from " << platform::LogonStartPlace() << "\n";
    return 1;
  }
  out << "marvox-device no longer starts at logon\n";
  return 0;
}

}  // namespace marvox::service
